#pragma once
// The program's built-in pictures, embedded under ":/pictures/": the picture archive
// "TINTORAMIQUE_IMAGES" (JPEG members) and the PNG pictures (brush sheets, bristle
// tips, frames/1.png .. frames/9.png). They are made at build time by
// resources/generator.
#include <QString>

namespace tq {

// Makes sure the embedded pictures are registered (idempotent, thread-safe). Code
// that reads ":/pictures/..." calls it first, because a static library's resource
// object is linked only when something refers to it.
void RegisterBuiltInPictures();

// ":/pictures/" + name.
QString BuiltInPicturePath(const QString& name);

} // namespace tq
