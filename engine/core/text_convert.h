#pragma once
// Conversions between the engine's narrow UTF-8 and wide UTF-16 text, lower-casing
// with the user's locale, and the text forms of the small values settings store.
// A std::wstring holds one UTF-16 code unit per wchar_t, surrogate pairs as two units.

#include <cstdint>
#include <locale>
#include <string>
#include <vector>

// Decodes one sequence at `bytes` (which must point at a non-zero byte) into `unit`.
// Returns its length, 1 to 3; invalid or cut-short sequences give U+FFFD and length 1.
int DecodeUtf8Char(const char* bytes, wchar_t& unit);

// Decoding stops at the first zero byte; a sequence cut short by the end of the
// text yields U+FFFD and ends the conversion.
void Utf8ToWide(const std::string& narrow, std::wstring& wide);
std::wstring ToWide(const std::string& narrow);

// Every unit, embedded zeros included, is encoded on its own (surrogates as three bytes).
void WideToUtf8(const std::wstring& wide, std::string& narrow);
std::string WideToUtf8String(const std::wstring& wide);

// Real UTF-8 for the operating system: surrogate pairs become one 4-byte sequence.
// Used only at the OS boundary (file names, window title, clipboard).
std::string WideToSystemUtf8(const std::wstring& wide);
// The inverse: 4-byte sequences become surrogate pairs.
std::wstring SystemUtf8ToWide(const std::string& narrow);

// The process-wide user-default locale; the classic locale when the environment
// names one that is not installed.
const std::locale& GetUserLocale();

std::string ToLower(const std::string& text);
std::wstring ToLowerWide(const std::wstring& text);

// Index of the first equal element, or -1.
int IndexOfString(const std::vector<std::string>& strings, const std::string& text);

std::string IntToString(int32_t value);
std::wstring IntToWide(int32_t value);
std::string FloatToString(float value);
std::string BoolToString(bool value);
// True exactly for "1" and "true"; the result is also stored in `out`.
bool StringToBool(const std::string& text, bool& out);
bool StringToBool(const std::string& text);

// Removes leading and trailing blanks and control characters (bytes 0..32).
// Bytes of UTF-8 multi-byte characters are kept.
void TrimString(std::string& text);
// A name read from a file, fit for a log line: its first 64 bytes, control bytes as "?".
std::string LoggableName(const std::string& name);
