// Texts of the platform's own controls (camera and album pickers, composers,
// movie player, bar items, back buttons, table row deletion) in the user's
// language: the first of the preferred localisations (Bundle) that has the
// text, English otherwise.
#pragma once

#include <string>
#include <string_view>

namespace platform::ui {

// `english` in the preferred language; `english` itself when no preferred
// language has it.
std::string systemText(std::string_view english);

}  // namespace platform::ui
