#ifndef TAGLIS_CATALOG_DESCRIPTION_SOURCES_H_
#define TAGLIS_CATALOG_DESCRIPTION_SOURCES_H_

// Descriptions that come with uploads outside their archives: a FidoNet file
// echo's .TIC file, a FILES.BBS, a DESCRIPT.ION. Each reader is a pure
// function of the file's bytes (CP437, kept as bytes); a name read from
// them is only ever a key to match uploads with, never a path to open.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace taglis {

// The key an upload is looked up by: the name upper-cased (a to z), when it
// has an 8.3 form (1 to 8 characters, optionally a dot and 1 to 3 more, of
// those a DOS name may hold); empty for a name holding "..", a path
// separator (/ \ :) or with no 8.3 form, which is passed over.
std::string DescriptionKey(std::string_view name);

// Upper-cased 8.3 name -> the description's text: its lines in order,
// joined by LF, each without blanks at its ends. Only names with text.
using DescriptionTable = std::map<std::string, std::string>;

// What a .TIC file says of the file it came with.
struct TicRecord {
  std::string fileName;              // the "File" line's name, as its key (upper-cased 8.3)
  std::string description;           // the "LDesc" lines joined by LF in order, else the "Desc" lines
  std::optional<std::uint32_t> crc;  // the "Crc" line: the CRC-32 of the file, when it is hex
};

// A .TIC file: lines of a keyword (any letter case) and its value,
// separated by blanks or tabs; a Ctrl-Z ends it. Nothing when it has no
// "File" line or its name is passed over (see DescriptionKey).
std::optional<TicRecord> ParseTic(std::string_view bytes);

// A FILES.BBS, in the forms in use: an entry line starts with the name
// (in the first column), then the description, with or without size, date,
// time and download-count columns (and a "|" after them) before it. A line
// that starts with blanks, "|" or "+" after an entry continues it (some
// forms put the whole description there, the entry line holding only the
// name and its columns); lines before the first entry are headers and
// comments, whatever they start with; any other line ends the entry (a
// line whose first word is passed over, see DescriptionKey, starts one that
// gives nothing, continuation lines and all). A Ctrl-Z ends the file. The
// first entry of a name counts.
DescriptionTable ParseFilesBbs(std::string_view bytes);

// A DESCRIPT.ION: a line per file, its name (or a long name in double
// quotes) then blanks or a tab and the description, which ends at the line
// end or at a Ctrl-D (behind which some file managers keep data of their
// own). A Ctrl-Z ends the file. The first line of a name counts.
DescriptionTable ParseDescriptIon(std::string_view bytes);

// A source's text (one line or several, running text) made into the one
// description line, by the same rule and width as an archive's FILE_ID.DIZ.
std::string DescriptionFromText(std::string_view text, int maxLength, std::string_view fileName);

// The CRC-32 (ISO-HDLC, as zip and .TIC files give it) of `bytes`, going on
// from `crc` (0 to start).
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_DESCRIPTION_SOURCES_H_
