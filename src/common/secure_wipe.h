#pragma once

#include <sstream>
#include <string>

namespace qo {

// Overwrites every byte the text's buffer holds (its whole capacity, not only its length) with zeros, then
// makes the text empty. The buffer is kept, so no copy of the secret is left behind in freed memory.
void WipeString(std::string& text);

// The same for the buffer of a string stream: its whole content is zeroed, then its size is 0.
void WipeStringStream(std::stringstream& stream);

// Wipes a text when it goes out of scope, for secrets held only for the length of a routine.
class TStringWiper {
public:
    explicit TStringWiper(std::string& text) : text_(text) {}
    ~TStringWiper() { WipeString(text_); }
    TStringWiper(const TStringWiper&) = delete;
    TStringWiper& operator=(const TStringWiper&) = delete;

private:
    std::string& text_;
};

} // namespace qo
