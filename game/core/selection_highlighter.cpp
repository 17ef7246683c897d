#include "game/core/selection_highlighter.h"

cSelectionHighlighter::cSelectionHighlighter(cLocationForm* location) : m_location(location) {}

void cSelectionHighlighter::Collect(cGameObject*) {}
void cSelectionHighlighter::Select(const std::string&) {}
void cSelectionHighlighter::ClearSelection() {}
