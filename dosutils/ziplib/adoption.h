// Adopting a zipfile made elsewhere as an application of HV's library: the zipfile
// C:\HV\NAME.ZIP holding the same files under NAME\, as HV's zip of C:\NAME stores
// them (DOS names, "/" between directories, times, attributes and data as they were,
// nothing compressed again), with the command word declared where the zipfile's top
// shows which program starts it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_types.h"
#include "ziplib/zip_writer.h"

namespace ziplib {

// What the zipfile's top holds that can start the application.
enum class CommandWord {
  bears_name,  // NAME.COM, NAME.EXE or NAME.BAT: HV runs it without a declaration
  declared,    // exactly one program: NAME.BAT runs it
  none,        // no program: NAME.TGT declares NONE
  several,     // more than one: the user chooses (HV NAME = WORD)
};

struct AdoptedEntry {
  size_t index = 0;  // in the reader's entries
  std::string name;  // the stored name in the new zipfile ("KEEN/DATA/LEVEL1.DAT")
};

struct AdoptionPlan {
  std::string name;    // the application's DOS directory name ("KEEN", "KEEN~1")
  std::string wanted;  // the name it would have had, when it was taken ("KEEN")
  std::vector<AdoptedEntry> entries;
  std::vector<std::string> left_out;  // "STORED/NAME: why"
  std::vector<std::string> programs;  // the programs at the top, DOS names ("KEEN4E.EXE")
  CommandWord word = CommandWord::none;
  std::string target_file;  // "NAME.BAT" or "NAME.TGT" to add, or "" for none
  std::string target_text;  // its bytes
  uint64_t bytes = 0;       // uncompressed size of the new zipfile's files, the target file's too
  size_t files = 0;
};

// An application's directory name made of `candidate` (a zipfile's base name or its
// one top folder) by HV's rule of one plain DOS directory name: upper case, only the
// characters a DOS name allows and none of `" * + , . / : ; < = > ? [ \ ] |`, blanks
// or controls, at most eight, never DOS, HV or a device. "" when nothing is left.
std::string application_name(const std::string& candidate);

// The plan for entries read from a zipfile. `file_name`: the zipfile's own base name,
// which names the application unless its entries lie under one top folder, which then
// does. `taken(NAME)`: whether C:\NAME or C:\HV\NAME.ZIP already exists: the next free
// NAME~1, NAME~2 ... is taken then. `fits(DIR)`: whether DOS reaches the directory
// ("\KEEN\DATA"), so an entry whose directory is too deep is left out, and named.
// Entries that PKUNZIP could not make where they came from are left out and named:
// names outside the directory, encrypted entries, methods it does not read.
struct SourceEntry {
  EntryInfo info;
  bool encrypted = false;
  bool readable = true;  // a compression method PKUNZIP reads
};
std::optional<AdoptionPlan> plan_adoption(const std::vector<SourceEntry>& source,
                                          const std::string& file_name,
                                          const std::function<bool(const std::string&)>& taken,
                                          const std::function<bool(const std::string&)>& fits,
                                          std::string& why);

// Adopts the zipfile at the DOS path `source` into C:\HV (through C:\HV\NAME.$$$,
// named NAME.ZIP once whole, so a full disk or a kill leaves no half zipfile):
// `file_name` is the zipfile's own base name. The source is only read. Gives the plan
// that was carried out, or why nothing was adopted (not a zipfile, damaged, no file
// in it, C: full).
struct Adoption {
  AdoptionPlan plan;
  std::string zipfile;    // "C:\HV\KEEN.ZIP"
  uint64_t zip_size = 0;  // its bytes
};
dos::Result<Adoption, std::string> adopt_zipfile(const std::string& source,
                                                 const std::string& file_name);

// Why the application is not named as it wanted to be ("CON is the name of a DOS
// device: the application is CON~1"); "" when it is.
std::string renamed_line(const AdoptionPlan& plan);

// What the adoption says about the command word, as lines without line ends.
std::vector<std::string> command_word_lines(const AdoptionPlan& plan);

}  // namespace ziplib
