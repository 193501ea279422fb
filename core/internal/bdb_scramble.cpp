/*
 * Runs values through one set of rotor tables, the same way in both directions. The first call
 * builds the tables from the derived key and later calls share them.
 */
#include "core/internal/bdb_scramble.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "core/internal/log.h"
#include "ylib_bdb.h"

namespace ylib::bdb {

namespace {

// Built-in word and salt; the database files stay readable only with these
// (or the same values given as settings).
constexpr rotor::KeySource kSource{YLIB_BDB_SCRAMBLE_WORD_KEY, YLIB_BDB_SCRAMBLE_SALT_KEY,
                                   "Db#VaLue", "dV"};

std::unique_ptr<rotor::Tables> g_tables;

}  // namespace

const rotor::Tables *scrambler()
{
    if (!g_tables) {
        auto key = rotor::key_of(kSource);
        // g_tables stays empty here, so the next call tries the key again.
        if (!key) {
            YLIB_SET_ERR(YLIB_ERR_GENERIC);
            return nullptr;
        }
        g_tables = std::make_unique<rotor::Tables>(rotor::build(*key));
    }
    return g_tables.get();
}

int scramble_into(const void *pSrc, size_t cbSrc, void **ppData, size_t *pcbData)
{
    YLIB_CHECK_ARG(((void *)0) != ppData, -1);
    YLIB_CHECK_ARG(NULL != pcbData, -1);
    YLIB_CHECK_ARG(NULL != pSrc, -1);
    // An empty value has a NULL buffer, so copy_value_out returns before reaching this.
    YLIB_CHECK_ARG(NULL != *ppData, -1);
    const rotor::Tables *tables = scrambler();
    if (tables == nullptr)
        return -1;
    // Clearing comes before the size check, so pSrc must not overlap the buffer, and a refused
    // call still wipes it: 10 bytes into 8 leaves 8 zeros.
    std::memset(*ppData, 0, *pcbData);
    if (*pcbData < cbSrc) {
        YLOG_ERR("iLen is not enough!!");
        YLIB_SET_ERR(YLIB_ERR_BUFFER_SMALL);
        return -1;
    }
    rotor::apply(*tables, static_cast<const uint8_t *>(pSrc), static_cast<uint8_t *>(*ppData),
                 cbSrc);
    return 0;
}

}  // namespace ylib::bdb
