#include "net/ca_bundle.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "core/resource_manager.h"

namespace ca_bundle {

std::string read() { return g_resources.readFileContents(Path); }

X509_STORE* makeStore(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio)
        return nullptr;
    X509_STORE* store = X509_STORE_new();
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1)
            ++added;
        X509_free(cert);
    }
    ERR_clear_error(); // the loop ends on the "no start line" error of the end of the text
    BIO_free(bio);
    if (added == 0) {
        X509_STORE_free(store);
        return nullptr;
    }
    return store;
}

} // namespace ca_bundle
