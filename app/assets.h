// Every file under the resource root that the game names: its pictures, sounds and font. The
// program checks each before it starts (through skerrow_assets, app/exports.h), so a missing or
// damaged file stops the start with one line naming it instead of a black window.
#pragma once

#include <string>
#include <vector>

// In a fixed order, each name once; the levels' backgrounds, sounds and boat pictures come from
// their own tables.
const std::vector<std::string>& gameAssets();
