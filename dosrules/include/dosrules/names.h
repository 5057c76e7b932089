// DOS file names: 8.3 form, case folding, code page 437 <-> UTF-8, devices, wildcards,
// and the numeric order of split files. Pure functions, no host access, no state: the
// platform, every program of the PC and every test fake use these same rules.
//
// Case folding: DOS upper-cases a name by the table of the code page in use, and this
// PC runs code page 437. So a-z fold to A-Z and the accented letters that have an
// upper-case form in the code page fold to it ("ä" to "Ä", "é" to "É"); every other
// byte stays. Every comparison of DOS names in any case, and every name a program
// makes upper case, goes through dos_upper, so that two programs never disagree on
// whether two names are the same file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// The Unicode character that code page 437 shows for a byte (0xDB is U+2588 "█").
// Bytes below 0x20 and 0x7F give their CP437 pictures (0x01 is "☺").
char32_t cp437_to_unicode(uint8_t byte);
// CP437 bytes as UTF-8 text: how a DOS name becomes a host name.
std::string cp437_to_utf8(std::string_view bytes);
// UTF-8 text as CP437 bytes; nullopt when the text is no valid UTF-8 or holds a
// character that code page 437 lacks (such a host name is invisible to DOS).
std::optional<std::string> utf8_to_cp437(std::string_view text);

// DOS case folding of one CP437 byte (a-z, and the accented letters that have an
// upper-case form in the code page: "ä" becomes "Ä").
uint8_t dos_upper(uint8_t byte);
std::string dos_upper(std::string_view bytes);
// Whether DOS takes two names (or paths) for one: equal once folded by dos_upper.
bool same_dos_name(std::string_view a, std::string_view b);

// A byte that may stand in a DOS file name (no blanks, controls or " * + , . / : ; < = > ? [ \ ]
// |).
bool valid_name_byte(uint8_t byte);

// The DOS form of one path component typed by a program: upper case, name cut to 8
// and extension to 3 characters as DOS does ("verylongname.text" is VERYLONG.TEX).
// Wildcards are kept when `allow_wildcards`. nullopt for an empty or invalid name.
std::optional<std::string> dos_name(std::string_view component, bool allow_wildcards = false);
// The DOS form of a host name, or nullopt when the host name is no valid 8.3 name
// (too long, two dots, a blank, a character outside CP437...): DOS never sees it.
std::optional<std::string> host_name_to_dos(std::string_view host_name);

// The short name DOS shows for a host name that cannot show as itself (too long, two
// dots, blanks or characters DOS forbids, outside code page 437, a device's name, or
// the twin in another case of a name already shown): the first characters DOS allows
// of its name, "~" and `number`, and the first three of its extension after the last
// dot, in upper case ("My Document.txt" with 1 is MYDOCU~1.TXT, "aux.c" is AUX~1.C).
// Always a valid 8.3 name, never a device's.
std::string alias_name(std::string_view host_name, unsigned number);

// The DOS name made of one part of a name from elsewhere (a directory or the file
// name of a zipfile's stored entry), as PKUNZIP writes it and HV checks it: upper case,
// the name cut to 8 and the extension after the last dot to 3 characters, every byte
// DOS refuses in a name (controls, DEL, blanks, " * + , . / : ; < = > ? [ \ ] |) as
// "_"; "_" for no name ("a b+c.d" is A_B_C.D, ".profile" is _PROFILE).
std::string dos_component(std::string_view part);

bool has_wildcards(std::string_view name);

// DOS wildcard match of a name (no directory) against a pattern, as the search
// matches: name and extension apart, in any case; "?" matches one character or the
// end, "*" fills the rest with "?". NAME.?? matches NAME.1, NAME.12 and NAME, not
// NAME.ZIP or NAME.123.
bool wildcard_match(std::string_view pattern, std::string_view name);

// The device that DOS opens for a file name: NUL, CON, PRN, AUX, CLOCK$, COM1-COM4 or
// LPT1-LPT3, in any case, with or without an extension ("nul.txt" is NUL). Gives the
// device's name, else nullopt. No file on a DOS disk can bear such a name: opening it
// opens the device, and making or renaming a file to it is refused.
std::optional<std::string> device_name(std::string_view name);

// The numeric order of names, in which split files are joined and disk folders
// counted: by name, then by extension, as DOS sorts them; case folded by dos_upper;
// each run of digits compared by its value and before any other character, so
// NAME.1 ... NAME.9, NAME.10 and DISK2 before DISK10; no extension before any. Names
// equal so far ("NAME.01", "NAME.1") are ordered by their text, so the order is total.
bool numeric_name_less(std::string_view a, std::string_view b);

}  // namespace dos
