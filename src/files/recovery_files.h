// The recovery files of a series (/R): BASE.par2, the index, and the
// recovery files BASE.volE+K.par2, each with K recovery slices of a K-th of
// the largest piece (its slices, as the pieces are cut), so that `par2
// repair BASE.par2` rebuilds any of that many lost pieces, or damage of
// that size spread over more of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/file_handle.h"
#include "recovery/recovery_feed.h"

// Where a piece's bytes are to be read again: `length` bytes of `file` from
// `offset` (the piece itself from 0, or the input where the piece came from).
struct PieceSource {
    std::string name; // the piece's name, as the series gives it
    FileHandle file = NO_FILE;
    int64_t offset = 0;
    int64_t length = 0;
};

// The names /R writes for the series `base` that rebuilds `count` pieces
// with `per_piece` recovery slices each: the index first, then the
// recovery files.
std::vector<std::string> recovery_file_names(const std::string &base, int count, uint32_t per_piece);

// Opens each piece of `names` for reading again, as a source of its own.
// A piece that cannot be opened is error 11.
std::vector<PieceSource> open_written_pieces(const std::vector<std::string> &names);

// Opens the recovery file `name`, created new and announced, for `size`
// bytes (0 when that is not known yet); under the disk pause on its own
// disk, where `name` becomes the name it was made under. NO_FILE, the
// failure noted, when the create fails; other refusals do not return.
using RecoveryOpener = std::function<FileHandle(std::string &name, int64_t size)>;

// Writes the recovery files that rebuild `count` pieces for the pieces, cut
// into `per_piece` slices (fewer where the pieces are very many), reading them
// again as often as the slices need for their memory, at most
// `memory_limit` bytes: `one_by_one` when each file goes onto a disk of its
// own, so only one is open at a time; `fit_to_piece` when each must also
// fit a disk that the largest piece filled, so that the files hold fewer
// slices each and are more. A piece that cannot be read is error
// 11, a file that cannot be written error 9; either removes the recovery
// files not yet written whole. False, with nothing written,
// when no piece holds a byte: there is nothing to rebuild.
bool write_recovery_files(const std::string &base, const std::vector<PieceSource> &pieces, int count,
                          uint32_t per_piece, int64_t memory_limit, const RecoveryOpener &opener, bool one_by_one,
                          bool fit_to_piece);

// The same from what `feed` summed up while the pieces were written, its
// slices whole in memory; the feed's pieces are used up.
bool write_fed_recovery_files(const std::string &base, RecoveryFeed &feed, const RecoveryOpener &opener);

// Under the disk pause the pieces are gone with their disks and a stream
// cannot be read again: the recovery slices cannot be made (error 9).
[[noreturn]] void refuse_recovery_from_stream(const std::string &base);

// For a join that lacks a piece, or found one damaged: the command that
// rebuilds it, "rebuild it with par2 repair BASE.par2", when the index of
// recovery files lies beside the pieces; "" otherwise.
std::string recovery_hint(const std::string &base);

// The pieces a split of `file` (`length` bytes, known) into pieces of
// `piece_size` bytes makes, named from the series `base` and the number
// `first`: their lengths, and their starts' hashes read from the file. A
// read that fails foretells nothing (an empty list).
std::vector<ForetoldPiece> foretell_pieces(FileHandle file, int64_t length, int64_t piece_size,
                                           const std::string &base, int64_t first);
