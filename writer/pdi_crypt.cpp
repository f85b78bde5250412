// Encryption of imported strings and stream data for an encrypted output.
#include "writer/encryption.h"
#include "writer/output_stream.h"
#include "writer/pdi_import.h"

bool pdi_output_encrypts(PwDocument* doc)
{
    return pw_is_valid(doc) && doc->crypt.mode != PwCryptNone;
}

std::string pdi_encrypt_string(PwDocument* doc, std::string_view bytes)
{
    std::vector<uint8_t> sealed =
        pw_encrypt_bytes(doc, doc->out->objectNumber, doc->out->generation,
                         reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return std::string(sealed.begin(), sealed.end());
}

int64_t pdi_encrypted_length(PwDocument* doc, int64_t n)
{
    if (doc->crypt.mode == PwCryptAes128)
        return (n / 16 + 1) * 16 + 16;  // initialisation vector, data and its padding
    return n;
}

void pdi_set_current_object(PwDocument* doc, int32_t outNum)
{
    doc->out->objectNumber = outNum + doc->edit.base;
    doc->out->generation = 0;
}
