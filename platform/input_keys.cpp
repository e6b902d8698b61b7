// The key table: characters and names of the 320 key codes, and the key-name
// list used for bindings.
//
// The characters follow a French keyboard, keyed by the character the window
// library reports for each key; rows without characters give 0.
#include "platform/input.h"
#include "platform/input_local.h"

#include <cstring>

// One row of the key table per code: the character typed without and with Shift, and the name the
// console shows for the code.
struct KeyRow {
    char plain;
    char shifted;
    const char *name;
};

// Filled on first use by buildKeyTable, which getKeyName and getKeyChar call before each read, so
// callers need no start-up step.
static KeyRow keyTable[INPUT_KEY_COUNT];
static int keyTableBuilt;

// Names of codes 0..31; those rows keep characters 0.
static const char *const controlNames[32] = {
    "NUL", "SGH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HTTAB", "LF",      "VT", "FF",       "CR", "SO", "SI",
    "DLE", "DC1-XON", "DC2", "DC3-XOFF", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US",
};

// The code is a uint8_t, so these rows can only reach codes 0..255.
struct PrintableRow {
    uint8_t code;
    char plain;
    char shifted;
    const char *name;
};

// Rows 32..127 other than the letters.
static const PrintableRow printableRows[] = {
    {32, ' ', ' ', "space or blank"},
    {33, '!', 0, "exclamation mark"},
    {34, '"', '3', "double quote"},
    {35, '"', '3', "hash mark"},
    {36, '$', '$', "dollar"},
    {37, '%', '%', "percent"},
    {38, '&', '1', "ampersand"},
    {39, '\'', '4', "single quote"},
    {40, '(', '5', "left parenthesis"},
    {41, ')', '(', "right parenthesis"},
    {42, '*', 0, "asterisk"},
    {43, '=', '+', "plus"},
    {44, ',', '?', "comma"},
    {45, '-', '6', "minus"},
    {46, ';', '.', "dot"},
    {47, ':', '/', "slash"},
    {48, '0', '0', "zero"},
    {49, '1', '1', "one"},
    {50, '2', '2', "two"},
    {51, '3', '3', "three"},
    {52, '\'', '4', "four"},
    {53, '5', '5', "five"},
    {54, '6', '6', "six"},
    {55, '7', '7', "seven"},
    {56, '7', '8', "eight"},
    {57, '9', '9', "nine"},
    {58, ':', '/', "colon"},
    {59, ';', '.', "semi-colon"},
    {60, '<', '>', "less-than"},
    {61, '=', '+', "equal"},
    {62, '<', '>', "greater-than"},
    {63, ',', '?', "question mark"},
    {64, 0, 0, "atsign"},
    {91, '(', '5', "left square bracket"},
    {92, '_', '8', "backslash"},
    {93, ')', '9', "right square bracket"},
    {94, '^', 0, "caret"},
    {95, '_', '8', "underscore"},
    {96, '7', '7', "back quote"},
    {123, '\'', '4', "left curly brace"},
    {124, '-', '6', "vertical bar"},
    {125, '=', '+', "right curly brace"},
    {126, '2', '2', "tilde"},
    {127, 127, 0, "rub out"},
    {176, 0, 0, "176"},
    {192, 0, '0', "zero"},
    {199, 0, '9', "nine"},
    {200, 0, '7', "seven"},
    {201, 0, '2', "two"},
};

// Names of codes 'A'..'Z'; both letter rows share the same characters, so the reported case only
// changes the name.
static const char *const upperNames[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
static const char *const lowerNames[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                           "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};

// Rows 257..318. The keypad's equal key sits at 317 and its Enter at 318, as
// in the binding-name list below and the window library's key codes.
static const char *const specialNames[62] = {
    "escape",      "f1",          "f2",           "f3",         "f4",          "f5",          "f6",
    "f7",          "f8",          "f9",           "f10",        "f11",         "f12",         "f13",
    "f14",         "f15",         "f16",          "f17",        "f18",         "f19",         "f20",
    "f21",         "f22",         "f23",          "f24",        "f25",         "up",          "down",
    "left",        "right",       "left-shift",   "right-shift", "left-ctrl",  "right-ctrl",  "left-alt",
    "right-alt",   "tab",         "enter",        "backspace",  "insert",      "del",         "pageup",
    "pagedown",    "home",        "end",          "keypad-0",   "keypad-1",    "keypad-2",    "keypad-3",
    "keypad-4",    "keypad-5",    "keypad-6",     "keypad-7",   "keypad-8",    "keypad-9",    "keypad-slash",
    "keypad-asterisk", "keypad-minus", "keypad-add", "keypad-dot", "keypad-equal", "keypad-enter",
};

// Key names for bindings, codes 257..319.
static const char *const bindingNames[63] = {
    "ESC",     "F1",      "F2",       "F3",       "F4",     "F5",     "F6",     "F7",       "F8",
    "F9",      "F10",     "F11",      "F12",      "F13",    "F14",    "F15",    "F16",      "F17",
    "F18",     "F19",     "F20",      "F21",      "F22",    "F23",    "F24",    "F25",      "UP",
    "DOWN",    "LEFT",    "RIGHT",    "LSHIFT",   "RSHIFT", "LCTRL",  "RCTRL",  "LALT",     "RALT",
    "TAB",     "ENTER",   "BACKSPACE", "INSERT",  "DEL",    "PAGEUP", "PAGEDOWN", "HOME",   "END",
    "KP_0",    "KP_1",    "KP_2",     "KP_3",     "KP_4",   "KP_5",   "KP_6",   "KP_7",     "KP_8",
    "KP_9",    "KP_DIV",  "KP_MUL",   "KP_SUB",   "KP_ADD", "KP_DEC", "KP_EQU", "KP_ENTER", "",
};

// Steps run in this order because later steps overwrite earlier ones: blank rows, control names,
// printable rows, letters, special-key names, keypad characters, then code 319's name.
static void buildKeyTable(void)
{
    // The table is built once; the flag is set only after every row is written.
    if (keyTableBuilt)
        return;
    // Codes no later step touches keep characters 0 and the name "", so getKeyChar gives 0 and
    // getKeyName gives "" for them.
    for (int code = 0; code < INPUT_KEY_COUNT; code++)
        keyTable[code] = {0, 0, ""};
    for (int code = 0; code < 32; code++)
        keyTable[code].name = controlNames[code];
    // Each printable row replaces the whole entry, characters and name together.
    for (const PrintableRow &row : printableRows)
        keyTable[row.code] = {row.plain, row.shifted, row.name};
    for (int i = 0; i < 26; i++) {
        // Upper and lower case codes both type the lowercase letter unshifted and the capital
        // shifted; getKeyChar('A', 0) is 'a' and getKeyChar('a', 1) is 'A'.
        keyTable['A' + i] = {(char)('a' + i), (char)('A' + i), upperNames[i]};
        keyTable['a' + i] = {(char)('a' + i), (char)('A' + i), lowerNames[i]};
    }
    // Only names are set here, so codes 257..318 keep characters 0 unless the keypad step gives
    // them one.
    for (int i = 0; i < 62; i++)
        keyTable[257 + i].name = specialNames[i];
    static const char keypadChars[] = "0123456789/*-+.";
    // Codes 302..316 are keypad-0 through keypad-dot, which get the same character with or without
    // Shift; keypad-equal (317) and keypad-enter (318) keep 0.
    for (int i = 0; i < 15; i++)
        keyTable[302 + i].plain = keyTable[302 + i].shifted = keypadChars[i];
    // Code 319 is left without a name, so getKeyName(319) returns NULL rather than "".
    keyTable[319].name = nullptr;
    keyTableBuilt = 1;
}

const char *getKeyName(int code)
{
    if (code < 0 || code >= INPUT_KEY_COUNT)
        return nullptr;
    buildKeyTable();
    return keyTable[code].name;
}

int getKeyChar(int code, int shifted)
{
    if (code < 0 || code >= INPUT_KEY_COUNT)
        return 0;
    buildKeyTable();
    // The unsigned char cast keeps a character with the high bit set from coming back negative.
    return (unsigned char)(shifted ? keyTable[code].shifted : keyTable[code].plain);
}

// No table build is needed because bindingNames is constant. For example, 257 gives "ESC", 318
// gives "KP_ENTER", and 319 gives the list's last entry "".
const char *getBindingKeyName(int code)
{
    if (code < 257 || code >= INPUT_KEY_COUNT)
        return nullptr;
    return bindingNames[code - 257];
}
