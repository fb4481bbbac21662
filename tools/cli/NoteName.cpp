/*
 * Turns text into key numbers 0–127. ParseKey accepts plain numbers or note names such as "A#3".
 * RootKeyFromFileName splits a file name into words and searches them from the end for a note name
 * or a trailing number.
 */
#include "cli/NoteName.h"

#include <cctype>
#include <vector>

namespace VektoraCli {

namespace {

// Semitones of C, D, E, F, G, A, B above C.
int Semitone(char letter)
{
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return -1;
    }
}

bool ParseNumber(const std::string& text, int& key)
{
    // Accepts one to three digits giving 0–127; leading zeros are allowed here, so "007" gives 7.
    if (text.empty() || text.size() > 3)
        return false;
    int value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > 127)
        return false;
    key = value;
    return true;
}

bool IsSeparator(char c)
{
    return c == '_' || c == '-' || c == '.' || c == ' ';
}

} // namespace

bool ParseNoteName(const std::string& text, int& key)
{
    if (text.size() < 2)
        return false;
    const int base = Semitone(text[0]);
    if (base < 0)
        return false;
    size_t i = 1;
    int accidental = 0;
    if (text[i] == '#') {
        accidental = 1;
        ++i;
    } else if (text[i] == 'b' && i + 1 < text.size()) {
        accidental = -1;
        ++i;
    }
    // The octave is a single digit or "-1", and key = (octave + 1) * 12 + semitone + accidental.
    // "A#3" gives 4 * 12 + 9 + 1 = 58, "C-1" gives 0, and "G#9" gives 128 and is rejected.
    int octave;
    if (text.compare(i, std::string::npos, "-1") == 0)
        octave = -1;
    else if (i + 1 == text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        octave = text[i] - '0';
    else
        return false;
    const int value = (octave + 1) * 12 + base + accidental;
    if (value < 0 || value > 127)
        return false;
    key = value;
    return true;
}

bool ParseKey(const std::string& text, int& key)
{
    // Numbers are tried first, so "60" is always key 60 and never read as a note.
    return ParseNumber(text, key) || ParseNoteName(text, key);
}

int RootKeyFromFileName(const std::string& fileName)
{
    std::string name = fileName;
    const size_t dot = name.rfind('.');
    // A dot at position 0 is not treated as an extension, so ".C3" keeps its whole text.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    // Words with the separator that precedes each.
    std::vector<std::string> words;
    std::vector<char> before;
    std::string word;
    char sep = '\0';
    for (const char c : name) {
        if (IsSeparator(c)) {
            if (!word.empty()) {
                words.push_back(word);
                before.push_back(sep);
            }
            word.clear();
            sep = c;
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
        before.push_back(sep);
    }
    // Searching from the end means the last matching word wins: "Piano_C3_A4.wav" gives A4, which
    // is 69.
    for (size_t i = words.size(); i-- > 0;) {
        int key;
        // "C-1": a note letter, then "-1".
        if (i > 0 && words[i] == "1" && before[i] == '-' && ParseNoteName(words[i - 1] + "-1", key))
            return key;
        if (ParseNoteName(words[i], key))
            return key;
        // Zero-padded numbers ("Kick_01") count takes, not keys.
        if (i + 1 == words.size() && (words[i].size() == 1 || words[i][0] != '0') && ParseNumber(words[i], key))
            return key;
    }
    return -1;
}

} // namespace VektoraCli
