// The Linux registry store's file format: REGEDIT4 text, parsed and written
// in memory. No I/O here; posix.cpp reads and replaces the files.
#pragma once
