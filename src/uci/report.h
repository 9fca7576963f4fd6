// The UCI text of a search's records.
#pragma once

#include "search/report.h"

// Writes the record's line to where it belongs: the progress lines to standard output, the wait
// notice and the book's candidates to standard output and the log, the notes to the log.
void uciWriteReport(const SearchReport& r);
