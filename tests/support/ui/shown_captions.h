#pragma once

#include <QWidget>

#include <string>
#include <vector>

namespace qo::test {

// A caption the user reads on a control: its object name ("" for an unnamed control, "<list>.Column<n>" for a
// list's column header) and the text as it reads on screen ("name: text").
using ShownCaption = std::string;

// The captions of the window's controls that are on screen now (buttons, check boxes, labels, group titles,
// list column headers), in a fixed order; controls whose caption is empty are left out, so a control that lost
// its caption shows as missing.
std::vector<ShownCaption> ShownCaptions(QWidget& window);

// Expects the window to show exactly the captions given ("name: text"), and each control to paint its caption:
// the control's own rendering must change when its text is taken away (it is given back afterwards).
void ExpectCaptionsShown(QWidget& window, std::vector<ShownCaption> expected);

} // namespace qo::test
