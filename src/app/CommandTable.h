#pragma once
// The frame's commands as data: menus with their items, the tool bar, and the
// enabled state of every command at start and in each of the five command sets.
// A menu item and its tool button are separate commands with separate states.
// Texts are UTF-8 here: they only ever reach widgets.
#include <array>
#include <string>
#include <utility>
#include <vector>

struct TMenuItemSpec {
    const char* Name; // object name of the menu item
    const char* Caption; // with its "&" mnemonic
    const char* Hint; // shown in status panel 0; empty for none
    const char* Shortcut; // portable key sequence text; empty for none
    const char* Button; // object name of its tool button; empty for none
    const char* ButtonHint; // the tool button's own hint
    bool Checkable;
};

struct TMenuSpec {
    const char* Name;
    const char* Caption;
    int HelpContext;
    std::vector<TMenuItemSpec> Items;
};

const std::vector<TMenuSpec>& MenuTable();

// Tool-bar buttons from left to right; "|" stands for a separator.
const std::vector<std::string>& ToolBarOrder();

// The menu item that a tool button runs; empty when Button is unknown.
std::string ItemOfButton(const std::string& Button);

enum TCommandSet { csValide, csValide2, csInvalide2, csValide3, csInvalide3, csSetCount };

enum class TSwitch : char { Keep, On, Off };

struct TCommandState {
    const char* Name; // menu item or tool button
    bool Start; // state before any set is applied
    std::array<TSwitch, csSetCount> Sets;
};

// Every command that some set changes, in the order the sets apply them.
const std::vector<TCommandState>& CommandStates();

// The (command, enabled) changes that one set makes, in order.
std::vector<std::pair<std::string, bool>> CommandSetChanges(TCommandSet Set);
