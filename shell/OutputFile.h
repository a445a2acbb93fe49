// Opening and writing the files a run writes beside the robot's control (the CSV
// log, the telemetry) without ever waiting on a reader. An ordinary open of a FIFO
// waits until some process opens it for reading, and a write to a full FIFO waits
// until its reader takes more; either would hold the program before or after the
// robot moves, with q unread.
#pragma once

#include <cstddef>
#include <cstdio>

namespace output_file {

// Whether path names a FIFO now (false for anything else, or nothing).
bool isFifo(const char* path);

// Opens path for writing as fopen(path, "w") does. A FIFO is opened only when a
// reader holds it open (otherwise nullptr with ENXIO in errno) and is left in
// non-blocking mode, so writeSome() returns at once when it is full.
std::FILE* openForWriting(const char* path);

// Writes up to length bytes of a file opened above straight to its descriptor (not
// through the stream's buffer): the count written, 0 when a non-blocking file takes
// nothing now, -1 with errno on an error.
long writeSome(std::FILE* file, const char* text, std::size_t length);
// Waits at most timeoutMs for a non-blocking file to take more.
void waitWritable(std::FILE* file, int timeoutMs);

}  // namespace output_file
