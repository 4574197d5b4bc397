// What the 32-bit program's C library gives it, over DOS and the DPMI host: raw binary file
// access, the heap, and standard output. Files go through the DOS services, so errors are DOS's.
#pragma once
#include "platform/types.h"
#include <cstddef>

// -1 when the file cannot be opened.
int file_open(const char* name);                 // read only, binary: no text translation
long file_seek(int fd, long offset, int whence); // whence 0 start, 1 current, 2 end; -1 on error
long file_read(int fd, void* buffer, unsigned long count); // bytes read, -1 on error
void file_close(int fd);

// The heap draws on the memory the DPMI host lends. A request it cannot meet returns null.
void* heap_alloc(std::size_t size);
void heap_release(void* block);

void write_stdout(const char* text, std::size_t length);
void write_stderr(const char* text, std::size_t length); // DOS handle 2
