// A self-signed certificate with its key, made in memory for TLS tests: valid for one day, CA:TRUE so it can
// stand as its own trust anchor, with the host names and addresses the test gives as subjectAltName.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <string>

class TestCertificate
{
public:
    // altNames in OpenSSL's form, for example "DNS:localhost,IP:127.0.0.2".
    explicit TestCertificate(const std::string& altNames)
        : m_key(EVP_EC_gen("P-256")), m_cert(X509_new())
    {
        if (!m_key || !m_cert)
            throw std::runtime_error("cannot make a test key or certificate");
        // Version 2 means X.509 v3, which the extensions below require.
        X509_set_version(m_cert, 2);
        // The static counter gives each certificate in the process its own serial: 1, 2, and so
        // on.
        ASN1_INTEGER_set(X509_get_serialNumber(m_cert), ++s_serial);
        // Valid from an hour back (-3600 s) to a day ahead (86400 s).
        X509_gmtime_adj(X509_getm_notBefore(m_cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(m_cert), 86400);
        X509_set_pubkey(m_cert, m_key);
        X509_NAME* name = X509_get_subject_name(m_cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("morlixa test"),
                                   -1, -1, 0);
        // Issuer equal to subject makes the certificate self-signed.
        X509_set_issuer_name(m_cert, name);
        addExtension(NID_basic_constraints, "critical,CA:TRUE");
        addExtension(NID_subject_alt_name, altNames);
        // Signed with its own key, so the certificate verifies against itself.
        if (X509_sign(m_cert, m_key, EVP_sha256()) == 0)
            throw std::runtime_error("cannot sign the test certificate");
    }

    ~TestCertificate()
    {
        X509_free(m_cert);
        EVP_PKEY_free(m_key);
    }

    // Copying is deleted so that the key and certificate are each freed once, by the destructor.
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    // Both pointers belong to this object and are valid only while it lives.
    X509* cert() const { return m_cert; }
    EVP_PKEY* key() const { return m_key; }

    // The PEM is copied out of the memory BIO before the BIO, which owns those bytes, is freed.
    std::string pem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, m_cert);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<size_t>(size));
        BIO_free(bio);
        return text;
    }

private:
    void addExtension(int nid, const std::string& value)
    {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        // The certificate is both issuer and subject; with no config database, values cannot refer
        // to config sections.
        X509V3_set_ctx(&context, m_cert, m_cert, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
        if (!extension)
            throw std::runtime_error("bad test certificate extension " + value);
        X509_add_ext(m_cert, extension, -1);
        // X509_add_ext keeps a copy, so the one built here is freed.
        X509_EXTENSION_free(extension);
    }

    static inline long s_serial = 0;
    EVP_PKEY* m_key;
    X509* m_cert;
};
