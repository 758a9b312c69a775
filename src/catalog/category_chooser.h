#ifndef TAGLIS_CATALOG_CATEGORY_CHOOSER_H_
#define TAGLIS_CATALOG_CATEGORY_CHOOSER_H_

#include <optional>
#include <string>

#include "driver/console.h"
#include "driver/setup_file.h"
#include "driver/text_file.h"

namespace taglis {

inline constexpr int kMaxCategoryCodes = 224;

// The category code, or nothing when the category file holds more codes than
// the screen can show: then its notice has been shown, every file closed and
// the pause made, and the flow goes to its end screen.
std::optional<std::string> ChooseCategory(Console& console, TextFiles& files, const Setup& setup);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_CATEGORY_CHOOSER_H_
