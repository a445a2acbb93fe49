// The files a run writes are read row by row (CSV): a write that failed part-way (a
// full disk, a file-size limit) must not leave half a row at the end.
#pragma once

#include <string>

// Cuts the regular file at path back to just after its last line end (to nothing
// when it has none). Anything else (a FIFO, a device, a file that is gone) is left
// alone.
void cutToWholeRows(const std::string& path);
