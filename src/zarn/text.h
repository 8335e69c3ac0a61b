#pragma once
// Narrow (UTF-8) and wide (UTF-16) strings: conversion, trimming, splitting,
// joining. Characters that cannot be converted become "?".
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

std::u16string toWide(std::string_view narrow);
std::string toNarrow(std::u16string_view wide);

std::string trimRight(std::string_view text, std::string_view characters);
std::u16string trimRight(std::u16string_view text, std::u16string_view characters);

// Tokens between any of the separator characters. Without keepEmpty, runs of
// separators give no empty token and an empty text gives none; with it, every
// separator ends a token and an empty text gives one empty token.
std::vector<std::string> split(std::string_view text, std::string_view separators, bool keepEmpty);
std::vector<std::u16string> split(std::u16string_view text, std::u16string_view separators,
                                  bool keepEmpty);

std::string join(const std::vector<std::string>& items, std::string_view separator);
std::u16string join(const std::vector<std::u16string>& items, std::u16string_view separator);

}  // namespace zarn
