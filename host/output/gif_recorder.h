// Recording mode 13h frames as an animated GIF. Mode 13h is what GIF holds without loss: one
// palette of 256 colours (the DAC's 6-bit components at full 8-bit range, frame.h) and one byte a
// pixel.
//
// Timing. Frame N is on the screen from emulated time (N - first) x frame_period_ns, `first`
// being the first recorded retrace; the recording's length is that of its retraces, from the
// start of the first to the start of the one after the last. Viewers show a frame delay under 2
// hundredths of a second as 10, so no written delay is under 2. Each delay is the difference of
// the exact start times of two images, each rounded to hundredths, so rounding never
// accumulates: the delays add up to the rounded length, within half a hundredth of the exact
// one. A frame that changes the picture less than 2 hundredths after the image under way
// started is merged into it: the later picture wins, and a merge that brings back the picture
// before that image undoes it. A change at the last retrace that would leave a last image of 1
// hundredth starts it a hundredth early or merges it into the image before. A frame that changes
// nothing lengthens the image under way instead of adding one. An image is the rectangle around
// what changed since the one before; it carries a colour table of its own only when its DAC differs
// from the first image's, which is the file's global colour table.
#pragma once
#include "host/output/output_file.h"
#include "platform/types.h"
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A mode 13h picture: the 64000 palette indices, then the 768 DAC bytes (6 bits each).
using gif_picture = std::vector<byte>;

// The time of retrace n in hundredths of a second, counted from retrace `first`, rounded to the
// nearest.
std::uint64_t gif_time_cs(std::uint64_t first, std::uint64_t n);

// One image of the GIF: the rectangle of `picture` at (left, top), shown for `delay_cs`.
struct gif_image {
    int left = 0, top = 0, width = 0, height = 0;
    unsigned delay_cs = 0;
    bool own_palette = false;      // the picture's DAC differs from the global colour table's
    const byte* picture = nullptr; // whole frame and DAC (gif_picture layout)
};

// Decides the images from the frames, without any file: the timing and merging table.
class gif_timeline {
public:
    using image_sink = std::function<void(const gif_image&)>;
    explicit gif_timeline(image_sink sink) : sink_(std::move(sink)) {}

    // Frame of retrace n (n greater than the last one's). pixels: 64000 indices; dac: 768 bytes.
    void add(std::uint64_t n, const byte* pixels, const byte* dac);
    // Ends the recording after the last frame added: the images still held go out. Nothing
    // goes out when no frame was added.
    void finish();

    bool started() const { return frames_ != 0; }
    std::uint64_t first_retrace() const { return first_; }
    std::uint64_t last_retrace() const { return last_; }
    const byte* global_dac() const { return global_dac_.data(); }
    std::uint64_t images_out() const { return images_; }

private:
    struct held_frame {
        bool present = false;
        std::uint64_t start_cs = 0;
        gif_picture picture;
    };
    void emit(const gif_picture& before, const held_frame& f, std::uint64_t end_cs);

    image_sink sink_;
    std::uint64_t first_ = 0, last_ = 0, frames_ = 0, images_ = 0;
    gif_picture global_dac_;
    // `written` is the picture the GIF shows once every image sent out is drawn; `held` the
    // image after it, not sent yet (its end, and at the end its picture, may still change);
    // `open` the newest, still taking merges. The GIF shows held's picture before open's.
    gif_picture written_;
    held_frame held_, open_;
    gif_picture spare_;
};

// Whether this build writes GIF files (the web build has no GIF library).
bool gif_files_supported();

// The GIF file: opened at once, so that a path that cannot be written is known before the
// program starts; the header goes out with the first frame. It is written beside its name and
// takes the name when finished (output_file.h): `kind` fresh for the recording key's files.
class gif_recorder {
public:
    // Throws host_error naming the file when it cannot be opened for writing.
    gif_recorder(const std::string& path, output_file::kind kind);
    ~gif_recorder();
    gif_recorder(const gif_recorder&) = delete;
    gif_recorder& operator=(const gif_recorder&) = delete;

    // Throws host_error when the file cannot be written; it is then removed.
    void add(std::uint64_t n, const byte* pixels, const byte* dac);
    // Writes what is held and the trailer and closes the file; throws host_error, having removed
    // it, when the file could not be written. Later calls do nothing.
    void finish();

    const std::string& path() const { return path_; } // the name the file gets
    const gif_timeline& timeline() const { return timeline_; }

private:
    void write_image(const gif_image& image);
    void start_file(const byte* dac);
    void fail(const std::string& why);
    void check();

    std::string path_;
    std::unique_ptr<output_file> file_; // null once finished
    void* gif_ = nullptr;               // GifFileType
    std::string error_;                 // the first write failure
    gif_timeline timeline_;
    std::vector<byte> row_;
};
