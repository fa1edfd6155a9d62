#include "platform.h"

#include <gtest/gtest.h>

#include "platform_internal.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A symbolic link or a junction in a case file's place is refused, as the
// POSIX build refuses a link: tested through the layer's seam, since wine
// shows no link to a Windows program. Other reparse points are files.
TEST(Platform, RefusesAWindowsLinkOrJunction) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows only: POSIX links are refused by lstat";
#else
  const DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
  EXPECT_STREQ(refused_file_kind(reparse, IO_REPARSE_TAG_SYMLINK),
               "is a symbolic link, not a regular file");
  EXPECT_STREQ(refused_file_kind(reparse | FILE_ATTRIBUTE_DIRECTORY,
                                 IO_REPARSE_TAG_MOUNT_POINT),
               "is a junction, not a regular file");
  EXPECT_STREQ(refused_file_kind(reparse | FILE_ATTRIBUTE_DIRECTORY,
                                 IO_REPARSE_TAG_SYMLINK),
               "is a symbolic link, not a regular file");
  EXPECT_STREQ(refused_file_kind(FILE_ATTRIBUTE_DIRECTORY, 0),
               "is a directory, not a regular file");
  EXPECT_EQ(refused_file_kind(FILE_ATTRIBUTE_NORMAL, 0), nullptr);
  EXPECT_EQ(refused_file_kind(FILE_ATTRIBUTE_READONLY, 0), nullptr);
  // A cloud placeholder is read as its file.
  EXPECT_EQ(refused_file_kind(reparse | FILE_ATTRIBUTE_ARCHIVE, 0x9000001AUL),
            nullptr);
#endif
}

}  // namespace
