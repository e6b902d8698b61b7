// Translation between GLFW 3 key codes and the game's key space.
//
// Printable keys keep their code in both spaces (the character of the key's
// place on a US keyboard: letters as capitals, digits, punctuation); the
// special keys move from GLFW 3's numbering to the game's 257..319 block.
#include "port/glfw2_host.h"

#include <GLFW/glfw3.h>

struct KeyPair {
    short game;
    short host;
};

// Every special key of the game's key space with a GLFW 3 counterpart.
static const KeyPair specialKeys[] = {
    {257, GLFW_KEY_ESCAPE},
    {258, GLFW_KEY_F1},
    {259, GLFW_KEY_F2},
    {260, GLFW_KEY_F3},
    {261, GLFW_KEY_F4},
    {262, GLFW_KEY_F5},
    {263, GLFW_KEY_F6},
    {264, GLFW_KEY_F7},
    {265, GLFW_KEY_F8},
    {266, GLFW_KEY_F9},
    {267, GLFW_KEY_F10},
    {268, GLFW_KEY_F11},
    {269, GLFW_KEY_F12},
    {270, GLFW_KEY_F13},
    {271, GLFW_KEY_F14},
    {272, GLFW_KEY_F15},
    {273, GLFW_KEY_F16},
    {274, GLFW_KEY_F17},
    {275, GLFW_KEY_F18},
    {276, GLFW_KEY_F19},
    {277, GLFW_KEY_F20},
    {278, GLFW_KEY_F21},
    {279, GLFW_KEY_F22},
    {280, GLFW_KEY_F23},
    {281, GLFW_KEY_F24},
    {282, GLFW_KEY_F25},
    {283, GLFW_KEY_UP},
    {284, GLFW_KEY_DOWN},
    {285, GLFW_KEY_LEFT},
    {286, GLFW_KEY_RIGHT},
    {287, GLFW_KEY_LEFT_SHIFT},
    {288, GLFW_KEY_RIGHT_SHIFT},
    {289, GLFW_KEY_LEFT_CONTROL},
    {290, GLFW_KEY_RIGHT_CONTROL},
    {291, GLFW_KEY_LEFT_ALT},
    {292, GLFW_KEY_RIGHT_ALT},
    {293, GLFW_KEY_TAB},
    {294, GLFW_KEY_ENTER},
    {295, GLFW_KEY_BACKSPACE},
    {296, GLFW_KEY_INSERT},
    {297, GLFW_KEY_DELETE},
    {298, GLFW_KEY_PAGE_UP},
    {299, GLFW_KEY_PAGE_DOWN},
    {300, GLFW_KEY_HOME},
    {301, GLFW_KEY_END},
    {302, GLFW_KEY_KP_0},
    {303, GLFW_KEY_KP_1},
    {304, GLFW_KEY_KP_2},
    {305, GLFW_KEY_KP_3},
    {306, GLFW_KEY_KP_4},
    {307, GLFW_KEY_KP_5},
    {308, GLFW_KEY_KP_6},
    {309, GLFW_KEY_KP_7},
    {310, GLFW_KEY_KP_8},
    {311, GLFW_KEY_KP_9},
    {312, GLFW_KEY_KP_DIVIDE},
    {313, GLFW_KEY_KP_MULTIPLY},
    {314, GLFW_KEY_KP_SUBTRACT},
    {315, GLFW_KEY_KP_ADD},
    {316, GLFW_KEY_KP_DECIMAL},
    {317, GLFW_KEY_KP_EQUAL},
    {318, GLFW_KEY_KP_ENTER},
    {319, GLFW_KEY_NUM_LOCK},
};

static const int specialKeyCount = (int)(sizeof(specialKeys) / sizeof(specialKeys[0]));

// Whether GLFW 3 has a printable key with this code (the same code here).
static int isPrintableHostKey(int code)
{
    switch (code) {
    case GLFW_KEY_SPACE:
    case GLFW_KEY_APOSTROPHE:
    case GLFW_KEY_SEMICOLON:
    case GLFW_KEY_EQUAL:
    case GLFW_KEY_LEFT_BRACKET:
    case GLFW_KEY_BACKSLASH:
    case GLFW_KEY_RIGHT_BRACKET:
    case GLFW_KEY_GRAVE_ACCENT:
        return 1;
    default:
        return (code >= GLFW_KEY_COMMA && code <= GLFW_KEY_9) || (code >= GLFW_KEY_A && code <= GLFW_KEY_Z);
    }
}

int glfw2KeyFromHost(int hostKey)
{
    if (isPrintableHostKey(hostKey))
        return hostKey;
    for (int i = 0; i < specialKeyCount; i++) {
        if (specialKeys[i].host == hostKey)
            return specialKeys[i].game;
    }
    return -1;
}

int glfw2KeyToHost(int key)
{
    // Lower-case letters name the same keys as the capitals.
    if (key >= 'a' && key <= 'z')
        key -= 'a' - 'A';
    if (isPrintableHostKey(key))
        return key;
    if (key > 256 && key <= 319) {
        for (int i = 0; i < specialKeyCount; i++) {
            if (specialKeys[i].game == key)
                return specialKeys[i].host;
        }
    }
    return -1;
}
