// Keys pressed on the X server's keyboard (XTEST, by xdotool) for the real
// program. The game reads its keys once a frame, and a frame on a busy
// display may take any time: a key is held down until the program shows
// what the key does, then let go. The display's key repeat is off while a
// test runs, so a key held that long still types one character.
#pragma once

// GoogleTest before Xlib, whose macro None would break its headers.
#include <gtest/gtest.h>

#include "support/drovek_process.h"
#include "support/screenshot.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// How long a key is held at most for its effect to show. Far beyond a
// frame: the test display may be busy, or the game loading a level.
constexpr double KEY_EFFECT_SECONDS = 30;

// The display's key repeat set as asked for as long as this lives, then
// put back as it was. Keys are held until their effect shows: with repeat
// on, a long hold would type a character many times.
class KeyRepeat {
public:
    explicit KeyRepeat(bool on)
    {
        display_ = openTestDisplay();
        if (display_ == nullptr)
            return;
        XKeyboardState state;
        XGetKeyboardControl(display_, &state);
        wasOn_ = state.global_auto_repeat == AutoRepeatModeOn;
        set(on);
    }
    ~KeyRepeat()
    {
        if (display_ == nullptr)
            return;
        set(wasOn_);
        XCloseDisplay(display_);
    }
    KeyRepeat(const KeyRepeat &) = delete;
    KeyRepeat &operator=(const KeyRepeat &) = delete;

    bool ok() const { return display_ != nullptr; }

    void set(bool on)
    {
        if (display_ == nullptr)
            return;
        if (on)
            XAutoRepeatOn(display_);
        else
            XAutoRepeatOff(display_);
        XSync(display_, False);
    }

    bool isOn() const
    {
        if (display_ == nullptr)
            return false;
        XKeyboardState state;
        XGetKeyboardControl(display_, &state);
        return state.global_auto_repeat == AutoRepeatModeOn;
    }

private:
    Display *display_ = nullptr;
    bool wasOn_ = true;
};

// Presses key and holds it until seen() holds, then lets it go. A screen
// that takes no key while it fades in drops a press made meanwhile: given
// `again` (seconds), a key whose effect has not shown by then is let go and
// pressed anew, where a second press cannot overshoot what is waited for.
// Fails, naming the key and its effect, when nothing shows within timeout.
inline testing::AssertionResult pressUntil(const std::string &key, const std::string &effect,
                                           const std::function<bool()> &seen, double again = 0,
                                           double timeout = KEY_EFFECT_SECONDS)
{
    const double end = now() + timeout;
    bool shown = false;
    while (!shown && now() < end) {
        if (runTool({"xdotool", "keydown", key}) != 0) {
            runTool({"xdotool", "keyup", key});
            return testing::AssertionFailure() << "xdotool could not press " << key;
        }
        const double release = again > 0 ? std::min(end, now() + again) : end;
        while (!(shown = seen()) && now() < release)
            usleep(10000);
        runTool({"xdotool", "keyup", key});
    }
    if (shown)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the key " << key << " was held " << timeout << " s and " << effect
                                       << " did not show";
}

// Where the console's letters are: a print of the positions of its lit
// pixels (its grey, white and yellow letters over the dark blue), equal for
// two pictures of the same text.
inline uint64_t consoleTextPrint(const Shot &shot)
{
    uint64_t print = 1469598103934665603ull;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint8_t *p = shot.at(x, y);
            if (p[0] > 100 && p[1] > 100) {
                print = (print ^ (uint64_t)(y * shot.width + x)) * 1099511628211ull;
            }
        }
    return print;
}

// A print of a picture: equal for two pictures that show the same.
using PicturePrint = std::function<uint64_t(const Shot &)>;

// The prints of `looks` different pictures the window shows now (2 where
// a cursor blinks), taken before a key whose effect is to be told from
// them.
inline testing::AssertionResult picturesShown(Display *display, Window window, const PicturePrint &print,
                                              size_t looks, const std::string &key, std::vector<uint64_t> *before)
{
    Shot shot;
    for (double end = now() + KEY_EFFECT_SECONDS; before->size() < looks && now() < end; usleep(10000)) {
        if (!grabWindow(display, window, shot))
            return testing::AssertionFailure() << "the game's window cannot be grabbed";
        uint64_t seen = print(shot);
        if (std::find(before->begin(), before->end(), seen) == before->end())
            before->push_back(seen);
    }
    if (before->size() < looks)
        return testing::AssertionFailure() << "the window showed one picture only before " << key
                                           << ": the game draws no frame";
    return testing::AssertionSuccess();
}

// Whether the window, asked again and again, has shown the effect of keys
// pressed since the pictures `before` were taken. A page that moves by
// itself may change before the game has read the keys: once a new picture
// shows, the effect is taken as whole when the game has drawn two more
// pictures (so it has polled its keys since) or the picture has stood
// still for a second (nothing else moves, so the change was the keys').
class ChangeAfterKeys {
public:
    ChangeAfterKeys(Display *display, Window window, PicturePrint print, const std::vector<uint64_t> &before)
        : display_(display), window_(window), print_(std::move(print)), before_(before)
    {
    }

    bool operator()()
    {
        if (!grabWindow(display_, window_, shot_))
            return false;
        uint64_t seen = print_(shot_);
        if (framesAfter_ == 0 && std::find(before_.begin(), before_.end(), seen) != before_.end())
            return false;
        if (framesAfter_ == 0 || seen != changed_) {
            changed_ = seen;
            stillSince_ = now();
            return ++framesAfter_ > 2;
        }
        return now() - stillSince_ >= 1.0;
    }

private:
    Display *display_;
    Window window_;
    PicturePrint print_;
    const std::vector<uint64_t> &before_;
    Shot shot_;
    uint64_t changed_ = 0;
    int framesAfter_ = 0;
    double stillSince_ = 0;
};

// Holds key until the window shows a picture whose print differs from
// every print it showed before the key (`looks` different ones are taken
// first) and the game has gone on from it (see ChangeAfterKeys). Held
// longer, a key still types once.
inline testing::AssertionResult pressUntilChanged(Display *display, Window window, const std::string &key,
                                                  const PicturePrint &print, size_t looks, const std::string &effect)
{
    std::vector<uint64_t> before;
    testing::AssertionResult shown = picturesShown(display, window, print, looks, key, &before);
    if (!shown)
        return shown;
    return pressUntil(key, effect, ChangeAfterKeys(display, window, print, before));
}

// Types key into the open console and holds it until the console shows a
// picture of its text that it did not show before the key. Before the key
// the console shows two (its cursor blinks). After a character the input
// row holds one more; after Return the line has gone up into the text and
// the input row is empty.
inline testing::AssertionResult typeIntoConsole(Display *display, Window window, const std::string &key)
{
    Shot shot;
    if (!grabWindow(display, window, shot) || !consoleOnScreen(shot))
        return testing::AssertionFailure() << "the console is not on screen to type " << key;
    return pressUntilChanged(display, window, key, consoleTextPrint, 2, "a change in the console's input row");
}

// Types a whole line into the open console, without Return. The console
// takes every character the window system delivered since its last frame,
// in order, so the keys go one after the other without waiting a frame
// each; the line has arrived once the input row has changed and the game
// has drawn on from it.
inline testing::AssertionResult typeLineIntoConsole(Display *display, Window window, const std::string &line)
{
    Shot shot;
    if (!grabWindow(display, window, shot) || !consoleOnScreen(shot))
        return testing::AssertionFailure() << "the console is not on screen to type " << line;
    std::vector<uint64_t> before;
    testing::AssertionResult shown = picturesShown(display, window, consoleTextPrint, 2, line, &before);
    if (!shown)
        return shown;
    if (runTool({"xdotool", "type", "--delay", "20", "--", line}) != 0)
        return testing::AssertionFailure() << "xdotool could not type " << line;
    ChangeAfterKeys arrived(display, window, consoleTextPrint, before);
    for (double end = now() + KEY_EFFECT_SECONDS; now() < end; usleep(10000))
        if (arrived())
            return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the console's input row did not change after typing " << line;
}

} // namespace testsupport
