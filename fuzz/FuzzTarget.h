// What every fuzz target does with its input: hands it to the library as a file, through the six
// functions as a host would, lists every directory it can reach at levels 0 and 3, and unloads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cncfs::fuzz {

// Writes the input to a file of this process whose name ends in suffix; its path.
const char* WriteInput(const uint8_t* data, std::size_t size, const char* suffix);
// The path of a small description of this process, written once.
const char* SmallDescription();
// LoadXML(description, driveMap), then every directory listed at levels 0 and 3 (at most a few
// thousand queries, so that a deep input costs bounded time), then UnLoad.
void LoadAndList(const char* description, const char* driveMap);
// Builds the description as LoadXML does, with the observers the check command uses and without,
// and aborts when the two builds differ or the observers' calls break what they promise.
void BuildObservedAndPlain(const char* description);

}  // namespace cncfs::fuzz
