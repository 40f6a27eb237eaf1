// The one question the Windows disk code asks about a volume, in a file of
// its own so a test can give the answers of volumes wine cannot show.
#pragma once

#include <string>

// The name of the file system ("NTFS", "FAT32", "exFAT") of the volume that
// holds the directory `directory`; "" when it cannot be told.
std::wstring volume_file_system(const std::wstring &directory);
