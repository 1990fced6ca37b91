// Job texts without a window: the two ways of cutting a job text into lines,
// the points of a stroke command and the command ids chosen by key letters.
#pragma once

#include <functional>
#include <vector>

#include "owl/geometry.h"

// The whole-text runner's splitter. Cuts `text` (length bytes and a NUL
// after them) into lines in place and hands each to `run` until it answers
// false. A backslash blanks itself and the line break after it, which joins
// the next line; quotes protect a line break. Returns the number of lines run.
int job_split_all(char* text, int length, const std::function<bool(char* line)>& run);

// The step runner's splitter: the next line at or after *next (NUL-ended in
// place), or null when the text holds no more. Afterwards *next is where the
// following line is looked for (null at the end of the text) and *remaining
// the length left from there. A backslash keeps the character after it in
// the line; quotes are not special.
char* job_next_line(char** next, int* remaining);

// The move points of a stroke line M M with n values (2, 4 or 5); false for
// another count or a step of 0.
bool job_stroke(const int* values, int n, std::vector<TPoint>& points);

// The colour-system command of key letters 3 and 4 (200 RGB .. 205 GBG).
int job_system_command(char k2, char k3);
// The logic command of key letter 3 (600 copy .. 603 XOR).
int job_logic_command(char k2);

// What reading a job file found.
enum class JobFile { Read, NotOpened, NoMemory, NoText };
// Reads a job file whole into a new block of its length + 1 bytes with a NUL
// after them. Null unless the result is Read: for no regular file that opens,
// when memory fails or the text is too long for an int length, and for a
// text that holds a NUL byte, at which its lines would end unseen (NoText).
char* job_read_file(const char* path, int* length, JobFile* result);
// The message for a job file that is no text, under its path.
extern const char* const kJobNoText;
