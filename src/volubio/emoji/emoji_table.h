#pragma once

namespace qv {

/// The picker's categories, in the order of its tabs after the recent one.
enum class EmojiCategory {
    smileysPeople,
    animalsNature,
    foodDrink,
    travelPlaces,
    activities,
    objects,
    symbols
};

namespace emoji_data {

/// One emoji of the table, texts in UTF-8; `tones` holds the five skin-tone variants
/// (light to dark) or nulls when the emoji has none.
struct EmojiRow
{
    int category;
    const char *emoji;
    const char *name;
    const char *keywords; ///< " | "-separated search words
    const char *tones[5];
};

/// Generated at build time from the Unicode and CLDR data files.
extern const EmojiRow rows[];
extern const int rowCount;

} // namespace emoji_data
} // namespace qv
