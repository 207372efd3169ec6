// The anim subcommands for what artists hand over and look at: importing
// Aseprite files, rendering one frame, and animated previews.
#pragma once

#include <string>

namespace pallas {

// The name ends in .aseprite or .ase, or .json (a sprite sheet's data).
bool IsArtistFile(const std::string& name);

// pallas anim import FILE.aseprite|SHEET.json [OUTPUT.anm] [--name NAME] [--sheet IMAGE]
int ImportAsepriteCommand(int argc, char** argv);
// pallas anim render INPUT [--frame N] -o OUTPUT.png
int RenderCommand(int argc, char** argv);
// pallas anim preview INPUT -o OUTPUT.gif [--scale N] [--background RRGGBB]
int PreviewCommand(int argc, char** argv);

}  // namespace pallas
