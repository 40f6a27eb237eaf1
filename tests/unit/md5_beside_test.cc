#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hash.h"
#include "platform/md5_beside.h"
#include "test_data.h"

namespace {

std::string md5_of(const std::string &bytes)
{
    Md5 *hash = start_md5();
    add_to_md5(hash, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    return finish_md5(hash);
}

} // namespace

// Hashes made beside, small ones at once and large ones on threads, more of
// them than run at a time, each going on from what its hash held already and
// over its zero padding: each digest is that of its own bytes.
TEST(Md5Beside, EachHashIsThatOfItsStartItsBytesAndItsPadding)
{
    struct Case {
        std::size_t start, length, zeros;
    };
    const std::vector<Case> cases = {{0, 0, 0},           {5, 1000, 0},        {0, 0, 3 << 20},
                                     {16384, 3 << 20, 0}, {7, 2 << 20, 12345}, {0, 1 << 20, 1 << 20}};
    std::vector<std::string> inputs;
    std::vector<Md5Beside *> hashes;
    // The bytes stay where they are while their hashes are made.
    inputs.reserve(3 * cases.size());
    for (int round = 0; round < 3; ++round) {
        for (const Case &c : cases) {
            inputs.push_back(random_bytes(c.start + c.length, static_cast<unsigned>(inputs.size())));
            const std::string &input = inputs.back();
            Md5 *hash = start_md5();
            add_to_md5(hash, reinterpret_cast<const unsigned char *>(input.data()), c.start);
            hashes.push_back(start_md5_beside(hash, reinterpret_cast<const unsigned char *>(input.data()) + c.start,
                                              c.length, c.zeros));
            ASSERT_NE(hashes.back(), nullptr);
        }
    }
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        const Case &c = cases[i % cases.size()];
        EXPECT_EQ(finish_md5_beside(hashes[i]), md5_of(inputs[i] + std::string(c.zeros, '\0'))) << i;
    }
}
