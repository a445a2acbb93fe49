// The operator's address dialogue: one radio address per robot, typed as a line.
#pragma once

#include <cstdio>

// Outcome of parsing one typed line.
enum class AddressParse {
  Ok,
  Empty,        // nothing but blanks
  NotANumber,   // anything but an optional '+' and decimal digits, blanks around
  NotPositive,  // 0 or negative: 0 marks a particle slot without a robot
  TooLarge,     // beyond int
};

// Parses a line (its end of line optional) strictly as a positive decimal int.
AddressParse parseRobotAddress(const char* line, int* address);

// The operator-facing reason for a refused line; empty for Ok.
const char* addressParseMessage(AddressParse result);

// The index of the first of addresses[0 .. count - 1] that equals address, or -1:
// two robots under one address could never both be identified.
int robotWithAddress(const int* addresses, unsigned int count, int address);

// Prompts "\r\nInsert the robot%d address: " on out and reads lines from in until
// one parses; each refused line is answered with its reason and the prompt again.
// 0 with *address set, or 1 when the input ended (or a read was interrupted)
// before a valid address.
int readRobotAddress(std::FILE* in, std::FILE* out, int robotIndex, int* address);

// readRobotAddress for robots 0 .. count-1 in turn, into addresses[0 .. count-1]. An
// address already given for an earlier robot is refused and asked for again: two
// robots under one address could never both be identified. 0 when all were given,
// 1 when the input ended first.
int readRobotAddresses(std::FILE* in, std::FILE* out, unsigned int count, int* addresses);
