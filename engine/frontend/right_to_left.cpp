/*
 * Builds one run of characters at a time and puts each finished run in front of the result.
 */
#include "engine/frontend/right_to_left.h"

namespace {

bool IsRightToLeft(wchar_t c)
{
    return (c >= 0x0590 && c <= 0x05FF) || (c >= 0xFB1D && c <= 0xFB40);
}

} // namespace

std::wstring ReorderRightToLeft(const std::wstring& text)
{
    std::wstring result;
    std::wstring run;
    bool rightToLeft = false;
    for (const wchar_t c : text) {
        const bool own = IsRightToLeft(c);
        if (c != L' ' && own != rightToLeft) {
            // With X and Y Hebrew, "a XY" gives the runs "a " and "YX", joined as "YXa ".
            result.insert(0, run);
            run.clear();
            rightToLeft = own;
        }
        if (rightToLeft)
            run.insert(run.begin(), c);
        else
            run.push_back(c);
    }
    result.insert(0, run);
    return result;
}
