// Opening a web page in the desktop's browser (the shell "open" verb).
#pragma once

// Maximum length of an address that will be opened.
constexpr int SHELL_URL_MAX = 1024;

// True for an http:// or https:// address of bounded length made of
// printable characters without spaces.
bool isOpenableUrl(const char *url);

// Starts xdg-open on the address with an argument vector (no shell).
// Returns 1 when the browser was started, 0 when the address was refused
// or nothing could be started.
int shellOpenUrl(const char *url);
