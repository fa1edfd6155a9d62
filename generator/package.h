#ifndef GENERATOR_PACKAGE_H_
#define GENERATOR_PACKAGE_H_

// An export into a judge's package that is already there: kattis's
// problem folder, whose data/ it replaces, and polygon's, whose tests/.
// The new folder is built whole beside the old one, the old one's other
// entries (a hand-made case, testdata.yaml, a .desc file) copied into
// it, and the two swapped, so that the package is the old one or the new
// one, never a mix.

#include <string>

#include "layouts.h"

// The folder of the package that the layout's files go in ("data",
// "tests"), or nullptr for a layout whose files sit at DEST's top, which
// must then be new or empty.
const char* package_folder(Layout layout);

// The file that says a folder is the layout's package: kattis's
// problem.yaml, polygon's problem.xml; nullptr for the others.
const char* package_marker(Layout layout);

// Whether relative, a path inside the layout's folder with forward
// slashes ("secret/01.ans"), names a file that an export of the layout
// writes, for some set: those are the export's to replace, and every
// other entry is kept.
bool is_export_entry(Layout layout, const std::string& relative);

// Copies every entry of old_folder that is not the export's into
// new_folder, beside what the export wrote there: directories made as
// needed, files copied, links copied as links. False with error set,
// naming the entry and the reason, where one cannot be.
bool keep_entries(Layout layout, const std::string& old_folder,
                  const std::string& new_folder, std::string& error);

// Puts new_folder in place of folder, which need not exist. The old one
// ends up under new_folder's name where the two are swapped at once, as
// the system can, or else under aside's (which must not exist), moved
// there before new_folder is moved in, and moved back where that fails:
// the caller keeps both names in a temporary folder it removes. False
// with errno set where it cannot be done.
bool swap_in(const std::string& new_folder, const std::string& folder,
             const std::string& aside);

#endif  // GENERATOR_PACKAGE_H_
