// A menu drawn over the picture (platform/soft/overlay.h) in a panel: a
// title, its items one a line with the chosen one lit, and a line of help
// under them. Up and Down choose, Left and Right change a setting, Enter
// takes the chosen item, Esc goes back; a field takes what is typed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace frontend {

enum class MenuKey { up, down, left, right, accept, back, erase };

struct MenuItem {
    std::string label;
    int id = 0;
    // A setting: Left and Right step through these; empty for none.
    std::vector<std::string> choices;
    size_t choice = 0;
    // A field: what is typed goes into `text` (at most `room` letters).
    bool field = false;
    std::string text;
    size_t room = 0;
    // Shown after the label (a demo's date and length), not chosen.
    std::string note;
};

class Menu {
public:
    // What key() gave: the id of the item taken, or one of these.
    static constexpr int NOTHING = -1;
    static constexpr int BACK = -2;
    // Items shown at once; a longer list scrolls with the chosen one.
    static constexpr size_t SHOWN = 10;

    Menu() = default;
    Menu(std::string title, std::vector<MenuItem> items, std::string help = {});

    int key(MenuKey key);
    // A letter typed into the chosen item, when it is a field.
    void type(char letter);
    // The panel's text, lit as the overlay draws it.
    std::string text() const;
    // The item shown on line `line` of text() (from 0), or -1 for a line
    // that shows none.
    int itemAtLine(int line) const;

    bool empty() const { return items_.empty(); }
    const std::string& title() const { return title_; }
    size_t chosen() const { return chosen_; }
    void choose(size_t index);
    // The item with `id`; the first item for an id that none has.
    MenuItem& item(int id);
    const MenuItem& item(int id) const;
    const std::vector<MenuItem>& items() const { return items_; }
    void setHelp(std::string help) { help_ = std::move(help); }

private:
    std::string title_;
    std::vector<MenuItem> items_;
    std::string help_;
    size_t chosen_ = 0;
};

}  // namespace frontend
