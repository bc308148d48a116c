// A self-signed certificate for 127.0.0.1, written as PEM files for TLS tests.
#pragma once

#include <QFile>
#include <QString>
#include <cstdio>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

// Creates a P-256 key and a certificate signed with that same key, and writes them as PEM files,
// all in the constructor. The key and certificate stay in memory until the destructor frees them,
// which is why copying is disabled: two copies would free the same objects.
struct SelfSigned {
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = X509_new();

    explicit SelfSigned(const QString &certPath, const QString &keyPath = QString())
    {
        // The version field counts from zero, so 2 means X.509 v3, the version that allows
        // extensions.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Validity begins a minute in the past, so a slightly slow clock still accepts it, and
        // ends an hour after construction.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // A client that connects to an IP address looks for an IP entry here, not a DNS one.
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(cert, ext, -1);
        // X509_add_ext stored a copy, so this one is still ours to free.
        X509_EXTENSION_free(ext);
        // Signing comes last because the signature covers every field set above.
        X509_sign(cert, key, EVP_sha256());
        if (FILE *f = fopen(QFile::encodeName(certPath).constData(), "w")) {
            PEM_write_X509(f, cert);
            fclose(f);
        }
        if (!keyPath.isEmpty())
            if (FILE *f = fopen(QFile::encodeName(keyPath).constData(), "w")) {
                // No cipher is given, so the key is written unencrypted and can be loaded without
                // a passphrase.
                PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
                fclose(f);
            }
    }
    ~SelfSigned()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    SelfSigned(const SelfSigned &) = delete;
    SelfSigned &operator=(const SelfSigned &) = delete;
};
