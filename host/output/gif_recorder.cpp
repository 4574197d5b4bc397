#include "host/output/gif_recorder.h"
#include "host/output/frame.h"
#include "host/core/host_error.h"
#include "pc/host_seam.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#if VGAKIT_GIF_FILES
#include <gif_lib.h>
#endif

namespace {

// GIF viewers show a shorter delay as 10 hundredths; the delay field holds 16 bits.
constexpr std::uint64_t shortest_delay_cs = 2;
constexpr std::uint64_t longest_delay_cs = 65535;

const byte* dac_of(const gif_picture& p) { return p.data() + frame_pixels; }

// The first delay of a time longer than a delay holds, leaving no remainder under 2.
std::uint64_t next_delay(std::uint64_t rest) {
    std::uint64_t d = std::min(rest, longest_delay_cs);
    return rest - d == 1 ? d - 1 : d;
}

// Whether pixel i looks the same in both pictures (same colour, whatever its index).
bool same_colour(const gif_picture& a, const gif_picture& b, std::size_t i) {
    return std::memcmp(dac_of(a) + 3 * a[i], dac_of(b) + 3 * b[i], 3) == 0;
}

bool same_look(const gif_picture& a, const gif_picture& b) {
    if (std::memcmp(dac_of(a), dac_of(b), dac_bytes) == 0) {
        return std::memcmp(a.data(), b.data(), frame_pixels) == 0;
    }
    for (std::size_t i = 0; i < frame_pixels; ++i) {
        if (!same_colour(a, b, i)) return false;
    }
    return true;
}

// The smallest rectangle holding every pixel whose colour differs; width 0 when none does.
void changed_rectangle(const gif_picture& before, const gif_picture& after, gif_image& r) {
    bool same_dac = std::memcmp(dac_of(before), dac_of(after), dac_bytes) == 0;
    int left = frame_width, right = -1, top = frame_height, bottom = -1;
    for (int y = 0; y < frame_height; ++y) {
        std::size_t row = std::size_t(y) * frame_width;
        if (same_dac && std::memcmp(&before[row], &after[row], frame_width) == 0) continue;
        for (int x = 0; x < frame_width; ++x) {
            std::size_t i = row + std::size_t(x);
            bool same = same_dac ? before[i] == after[i] : same_colour(before, after, i);
            if (same) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) {
        r.left = r.top = r.width = r.height = 0;
        return;
    }
    r.left = left;
    r.top = top;
    r.width = right - left + 1;
    r.height = bottom - top + 1;
}

} // namespace

std::uint64_t gif_time_cs(std::uint64_t first, std::uint64_t n) {
    return ((n - first) * frame_period_ns + 5'000'000) / 10'000'000;
}

void gif_timeline::add(std::uint64_t n, const byte* pixels, const byte* dac) {
    if (frames_ != 0 && n <= last_) return;
    // The frame in the spare buffer: most frames change nothing and are dropped at once.
    gif_picture& frame = spare_;
    frame.resize(frame_pixels + dac_bytes);
    std::memcpy(frame.data(), pixels, frame_pixels);
    std::memcpy(frame.data() + frame_pixels, dac, dac_bytes);
    if (frames_++ == 0) {
        first_ = last_ = n;
        open_ = {true, 0, std::move(frame)};
        return;
    }
    last_ = n;
    if (same_look(frame, open_.picture)) return;
    std::uint64_t t = gif_time_cs(first_, n);
    if (t - open_.start_cs < shortest_delay_cs) {
        std::swap(open_.picture, frame);
        // Back to the picture before within the merge: the open image vanishes, and the held
        // one takes merges again (it is long enough that none come).
        if (held_.present && same_look(open_.picture, held_.picture)) {
            open_ = std::move(held_);
            held_.present = false;
        }
        return;
    }
    if (held_.present) {
        emit(written_, held_, open_.start_cs);
        written_ = std::move(held_.picture);
    }
    held_ = std::move(open_);
    open_ = {true, t, std::move(frame)};
}

void gif_timeline::finish() {
    if (frames_ == 0 || !open_.present) return;
    std::uint64_t end = gif_time_cs(first_, last_ + 1);
    // The last image would last 1 hundredth where the last retrace began a change: it starts a
    // hundredth earlier, when the image before it is long enough to give one (the start is then
    // under one hundredth before its exact time), or the change merges into the image before.
    if (end - open_.start_cs < shortest_delay_cs && held_.present) {
        if (open_.start_cs - held_.start_cs > shortest_delay_cs) {
            --open_.start_cs;
        } else {
            held_.picture = std::move(open_.picture);
            open_ = std::move(held_);
            held_.present = false;
        }
    }
    if (held_.present) {
        emit(written_, held_, open_.start_cs);
        written_ = std::move(held_.picture);
    }
    // A recording of one retrace lasts 2 hundredths, not its 1.4.
    emit(written_, open_, std::max(end, open_.start_cs + shortest_delay_cs));
    held_.present = open_.present = false;
}

void gif_timeline::emit(const gif_picture& before, const held_frame& f, std::uint64_t end_cs) {
    gif_image image;
    if (images_ == 0) {
        global_dac_.assign(dac_of(f.picture), dac_of(f.picture) + dac_bytes);
        image.width = frame_width;
        image.height = frame_height;
    } else {
        changed_rectangle(before, f.picture, image);
        // Never empty (an image differs from the one before it, or it would have merged into
        // it); a GIF image is at least one pixel all the same.
        if (image.width == 0) image.width = image.height = 1;
    }
    image.own_palette = std::memcmp(dac_of(f.picture), global_dac_.data(), dac_bytes) != 0;
    image.delay_cs = unsigned(next_delay(end_cs - f.start_cs));
    image.picture = f.picture.data();
    sink_(image);
    ++images_;
    // A pause longer than one delay can hold: the same pixel drawn again for the rest.
    for (std::uint64_t rest = end_cs - f.start_cs - image.delay_cs; rest > 0;) {
        std::uint64_t d = next_delay(rest);
        gif_image again = image;
        again.left = again.top = 0;
        again.width = again.height = 1;
        again.delay_cs = unsigned(d);
        sink_(again);
        ++images_;
        rest -= d;
    }
}

#if VGAKIT_GIF_FILES
bool gif_files_supported() { return true; }

namespace {

int write_to_file(GifFileType* gif, const GifByteType* data, int length) {
    bool ok = static_cast<output_file*>(gif->UserData)->put(data, std::size_t(length));
    return ok ? length : 0;
}

ColorMapObject* colour_map(const byte* dac) {
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].Red = expand_dac_component(dac[3 * i]);
        colours[i].Green = expand_dac_component(dac[3 * i + 1]);
        colours[i].Blue = expand_dac_component(dac[3 * i + 2]);
    }
    return GifMakeMapObject(256, colours);
}

GifFileType* as_gif(void* p) { return static_cast<GifFileType*>(p); }

} // namespace

gif_recorder::gif_recorder(const std::string& path, output_file::kind kind)
    : timeline_([this](const gif_image& image) { write_image(image); }) {
    file_ = std::make_unique<output_file>(path, kind);
    path_ = file_->path();
}

gif_recorder::~gif_recorder() {
    if (gif_) EGifCloseFile(as_gif(gif_), nullptr);
}

void gif_recorder::fail(const std::string& why) {
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + why;
}

void gif_recorder::start_file(const byte* dac) {
    int error = 0;
    GifFileType* gif = EGifOpen(file_.get(), write_to_file, &error);
    if (!gif) return fail(GifErrorString(error));
    gif_ = gif;
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = colour_map(dac);
    int ok = map ? EGifPutScreenDesc(gif, frame_width, frame_height, 8, 0, map) : GIF_ERROR;
    GifFreeMapObject(map);
    // Played in a loop (the application extension browsers read; 0: for ever).
    static const GifByteType loop[3] = {1, 0, 0};
    if (ok == GIF_OK) ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    if (ok == GIF_OK) ok = EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    if (ok == GIF_OK) ok = EGifPutExtensionBlock(gif, 3, loop);
    if (ok == GIF_OK) ok = EGifPutExtensionTrailer(gif);
    if (ok != GIF_OK) fail(GifErrorString(gif->Error));
}

void gif_recorder::write_image(const gif_image& image) {
    if (!error_.empty()) return;
    if (!gif_) start_file(timeline_.global_dac());
    if (!error_.empty()) return;
    GifFileType* gif = as_gif(gif_);
    // Graphic control: disposal 1 (the image stays, the next one is drawn over it), the delay.
    const GifByteType control[4] = {1 << 2, GifByteType(image.delay_cs & 0xFF),
                                    GifByteType(image.delay_cs >> 8), 0};
    int ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    ColorMapObject* map = image.own_palette ? colour_map(image.picture + frame_pixels) : nullptr;
    if (ok == GIF_OK && image.own_palette && !map) ok = GIF_ERROR;
    // giflib forgets (without freeing) the previous image's colour table when an image has none.
    if (!map && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    if (ok == GIF_OK) {
        ok = EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, false, map);
    }
    GifFreeMapObject(map);
    row_.resize(std::size_t(image.width));
    for (int y = image.top; ok == GIF_OK && y < image.top + image.height; ++y) {
        const byte* from = image.picture + std::size_t(y) * frame_width + std::size_t(image.left);
        std::copy(from, from + image.width, row_.begin());
        ok = EGifPutLine(gif, row_.data(), image.width);
    }
    if (ok != GIF_OK) fail(GifErrorString(gif->Error));
}

// A write that fails shows in the file (the disk's own reason, preferred) or in giflib's answer.
// giflib lets go of the file before the file is removed: its last writes find it closed.
void gif_recorder::check() {
    std::string failure = error_;
    try {
        file_->check();
    } catch (const host_error& e) {
        failure = e.what();
    }
    if (failure.empty()) return;
    if (gif_) EGifCloseFile(as_gif(gif_), nullptr);
    gif_ = nullptr;
    file_.reset();
    throw host_error(failure);
}

void gif_recorder::add(std::uint64_t n, const byte* pixels, const byte* dac) {
    if (!file_) return;
    timeline_.add(n, pixels, dac);
    check();
}

void gif_recorder::finish() {
    if (!file_) return;
    timeline_.finish();
    if (!gif_ && error_.empty()) {
        // Nothing recorded: a black screen and no images.
        std::vector<byte> black(dac_bytes);
        start_file(black.data());
    }
    if (gif_) {
        int error = 0;
        if (EGifCloseFile(as_gif(gif_), &error) != GIF_OK) fail(GifErrorString(error));
        gif_ = nullptr;
    }
    check();
    std::unique_ptr<output_file> file = std::move(file_);
    file->finish();
}
#else
bool gif_files_supported() { return false; }

gif_recorder::gif_recorder(const std::string& path, output_file::kind)
    : path_(path), timeline_([](const gif_image&) {}) {
    throw host_error(path + ": this build writes no GIF files");
}

gif_recorder::~gif_recorder() = default;
void gif_recorder::add(std::uint64_t, const byte*, const byte*) {}
void gif_recorder::finish() {}
void gif_recorder::write_image(const gif_image&) {}
void gif_recorder::start_file(const byte*) {}
void gif_recorder::fail(const std::string&) {}
void gif_recorder::check() {}
#endif
