/*
 * Keeps a menu's state and turns it into text, while whoever owns it feeds in keys and typed
 * letters. Keys move the chosen index or change the chosen item, and the caller acts on the id
 * handed back. Drawing and the lookup of a clicked line both get their window of items from
 * firstShown, so the two must keep the same layout of lines.
 */
#include "frontend/menu.h"

#include <algorithm>

#include "platform/soft/overlay.h"

namespace frontend {

Menu::Menu(std::string title, std::vector<MenuItem> items, std::string help)
    : title_(std::move(title)), items_(std::move(items)), help_(std::move(help)) {}

void Menu::choose(size_t index) {
    if (index < items_.size()) chosen_ = index;
}

// The list must not be empty, since an unknown id falls back to the first item.
MenuItem& Menu::item(int id) {
    for (MenuItem& item : items_)
        if (item.id == id) return item;
    return items_.front();
}

const MenuItem& Menu::item(int id) const { return const_cast<Menu*>(this)->item(id); }

int Menu::key(MenuKey key) {
    // With no items there is nothing to index, so only going back has an effect.
    if (items_.empty()) return key == MenuKey::back ? BACK : NOTHING;
    MenuItem& item = items_[chosen_];
    switch (key) {
        // The size is added before taking 1 so the unsigned index can't wrap below zero: with 4
        // items, 0 becomes 3.
        case MenuKey::up: chosen_ = (chosen_ + items_.size() - 1) % items_.size(); break;
        case MenuKey::down: chosen_ = (chosen_ + 1) % items_.size(); break;
        case MenuKey::left:
            if (!item.choices.empty()) item.choice = (item.choice + item.choices.size() - 1) % item.choices.size();
            break;
        case MenuKey::right:
            if (!item.choices.empty()) item.choice = (item.choice + 1) % item.choices.size();
            break;
        case MenuKey::erase:
            if (item.field && !item.text.empty()) item.text.pop_back();
            break;
        case MenuKey::accept:
            // A setting is changed with Left and Right; Enter steps it too.
            if (!item.choices.empty() && !item.field) {
                item.choice = (item.choice + 1) % item.choices.size();
                return NOTHING;
            }
            return item.id;
        case MenuKey::back: return BACK;
    }
    return NOTHING;
}

void Menu::type(char letter) {
    if (items_.empty()) return;
    MenuItem& item = items_[chosen_];
    // Spaces, control characters and anything outside ASCII are dropped, as is whatever comes once
    // the field is full.
    if (item.field && item.text.size() < item.room && letter > ' ' && letter < 127) item.text += letter;
}

namespace {

// The first item shown of `count`, with `chosen` among those shown.
size_t firstShown(size_t count, size_t chosen) {
    if (count <= Menu::SHOWN) return 0;
    // Keeps the chosen item near the middle, but stops where the last ten fill the window. Of 15
    // items, choosing 7 starts at 2, and choosing 14 starts at 5, not 9.
    return std::min(chosen > Menu::SHOWN / 2 ? chosen - Menu::SHOWN / 2 : 0, count - Menu::SHOWN);
}

}  // namespace

int Menu::itemAtLine(int line) const {
    // The title and an empty line first, then "..." when the list is scrolled.
    const size_t first = firstShown(items_.size(), chosen_);
    const int top = 2 + (first > 0 ? 1 : 0);
    const size_t shown = std::min(items_.size() - first, SHOWN);
    if (line < top || static_cast<size_t>(line - top) >= shown) return -1;
    return static_cast<int>(first) + line - top;
}

std::string Menu::text() const {
    std::vector<std::string> lines;
    for (const MenuItem& item : items_) {
        std::string line = item.label;
        if (!item.choices.empty()) line += "   < " + item.choices[item.choice] + " >";
        if (item.field) line += " " + item.text + "_";
        if (!item.note.empty()) line += "   " + item.note;
        lines.push_back(line);
    }
    size_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, line.size());
    // The window of items shown, the chosen one in it.
    const size_t first = firstShown(lines.size(), chosen_);
    const size_t last = std::min(lines.size(), first + SHOWN);
    std::string text = title_ + "\n\n";
    text += first > 0 ? "  ...\n" : "";
    for (size_t i = first; i < last; ++i) {
        // Every line as wide as the widest, so the lit bar is even.
        const std::string line = " " + lines[i] + std::string(widest - lines[i].size(), ' ') + " ";
        if (i == chosen_) text += std::string(1, plat::OVERLAY_INVERSE) + line + plat::OVERLAY_INVERSE;
        else text += line;
        text += '\n';
    }
    text += last < lines.size() ? "  ...\n" : "";
    if (!help_.empty()) text += "\n" + help_;
    else text.pop_back();
    return text;
}

}  // namespace frontend
