// Readable data sources: the line format every source file shares, the
// value readers and the diagnostics a broken source produces.
//
// A source is a list of sections. "[name arg ...]" opens a section; inside
// it "key = value" lines set values and any other non-empty line is kept
// as a raw line (brick grids, glyph rows, note lists, instance lines).
// A line whose first non-blank character is '#' is a comment, and so is
// the rest of a line after a '#' that follows a blank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

// Where a value came from, for "file:line: reason".
struct Origin {
    std::string file;
    int line = 0;
};

struct Diagnostics {
    std::vector<std::string> errors;
    void error(const Origin &at, const std::string &reason);
    bool ok() const { return errors.empty(); }
};

struct Entry {
    std::string key;
    std::string value;
    int line = 0;
};

struct RawLine {
    std::string text;
    int line = 0;
};

struct Section {
    std::string name;
    std::vector<std::string> args;
    int line = 0;
    std::vector<Entry> entries;
    std::vector<RawLine> lines;
    // The entry of a key, nullptr when the section has none.
    const Entry *find(const std::string &key) const;
};

struct Document {
    std::string file; // as given in messages
    std::vector<Section> sections;
    Origin at(int line) const { return Origin{file, line}; }
};

// Splits a source text into sections; lines before the first section are
// an error, as is a section header without its closing bracket.
bool parseDocument(const std::string &file, const std::string &text, Document &out, Diagnostics &diag);

// Words separated by blanks or commas; a double-quoted word keeps its blanks.
std::vector<std::string> splitWords(const std::string &text);
// Integers in decimal or 0x hexadecimal, with an optional sign.
bool parseInteger(const std::string &text, int64_t &out);
bool parseNumber(const std::string &text, double &out);
// True when the text is written as a fraction ("1.0", "-0.5", "2e3").
bool looksFractional(const std::string &text);

// Reads values of an entry, reporting a bad one at the entry's line.
class ValueReader {
public:
    ValueReader(const Document &doc, Diagnostics &diag) : doc_(doc), diag_(diag) {}
    bool integer(const Entry &e, int64_t low, int64_t high, int64_t &out);
    bool number(const Entry &e, double &out);
    // Exactly count numbers (or between atLeast and count when atLeast > 0).
    bool numbers(const Entry &e, size_t count, std::vector<double> &out, size_t atLeast = 0);
    bool integers(const Entry &e, size_t count, int64_t low, int64_t high, std::vector<int64_t> &out);
    bool boolean(const Entry &e, bool &out);
    // A name of at most maxLength characters, without blanks, separators or "..".
    bool name(const Entry &e, size_t maxLength, std::string &out);
    void fail(int line, const std::string &reason) { diag_.error(doc_.at(line), reason); }
    Origin at(int line) const { return doc_.at(line); }

private:
    const Document &doc_;
    Diagnostics &diag_;
};

// True for a name the game takes as a base name: not empty, no '/', '\',
// blank or "..".
bool isPlainName(const std::string &name);

} // namespace datagen
