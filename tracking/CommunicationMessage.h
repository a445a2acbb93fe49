// One message of the tracking link: a command word and an ordered list of text
// parameters. Parameters are kept as text and converted only when read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CommunicationMessage {
 public:
  CommunicationMessage(const std::string& cmd, CommunicationMessage* inreplyto);
  ~CommunicationMessage();

  // Read by index: a missing parameter gives defvalue; a present one is converted
  // (text without a number gives 0, 0.0 or false, not the default).
  bool GetBool(unsigned int i, bool defvalue);
  int GetInt(unsigned int i, int defvalue);
  double GetDouble(unsigned int i, double defvalue);
  std::string GetString(unsigned int i, const std::string& defvalue);

  // Read in sequence: the Get of the same type at mPopIndex, then mPopIndex + 1
  // (also past the end).
  int PopInt(int defvalue);
  bool PopBool(bool defvalue);
  double PopDouble(double defvalue);
  std::string PopString(const std::string& defvalue);

  // Append one parameter; always true.
  bool AddBool(bool value);
  bool AddInt(int value);
  bool AddDouble(double value);
  bool AddString(const std::string& value);
  // The first non-empty field becomes the command; every later field, empty or not,
  // is appended as a parameter.
  bool AddParsedArgument(const std::string& value);

 private:
  // The reader hands each field over as bytes in its own buffer, without first
  // making a string of it.
  friend class CommunicationNMEAInterface;
  bool AddParsedArgument(const char* text, std::size_t length);
  // Empties the message for the reader's next line, as a new one would be. The
  // parameters' strings are kept aside with their storage and taken up again by
  // AddParsedArgument, so a line of known field sizes costs no allocation.
  void ClearForNextLine();

  unsigned int mPopIndex;
  std::vector<std::string> mSpareParameters;

 public:
  std::vector<std::string> mParameters;
  std::string mCommand;
  CommunicationMessage* mInReplyTo;  // never owned, never followed
};
