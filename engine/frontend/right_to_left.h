#pragma once
// Player names are typed and stored in logical order, and text objects lay glyphs out left to
// right: names that hold Hebrew letters pass through here before they are shown.

#include <string>

// The display-order copy of a logical-order text for a right-to-left base direction: runs of
// Hebrew letters (U+0590..U+05FF, U+FB1D..U+FB40) and of everything else alternate, a space
// keeping the current run's direction; the order of the runs is reversed and the units of Hebrew
// runs too. A text without Hebrew letters comes back unchanged, and a surrogate pair (never
// Hebrew) stays whole.
std::wstring ReorderRightToLeft(const std::wstring& text);
