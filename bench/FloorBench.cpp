// The floor for the same work: 16 random bytes, HMAC-SHA1 of the workload's base string
// through a pre-fetched EVP_MAC, and Base64 of the digest. Nothing signs faster without
// changing the algorithm. The random bytes come from a pool refilled by RAND_bytes, as the
// signer draws them; the _RandPerCall row calls RAND_bytes for every request instead.
#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstring>

#include "vectors/Workloads.h"

namespace tqoauth::bench {
namespace {

// 16 random bytes a call from a 512-byte buffer that RAND_bytes refills when it runs out.
class NoncePool {
public:
    const unsigned char* next() {
        if (_used == sizeof _bytes) {
            RAND_bytes(_bytes, sizeof _bytes);
            _used = 0;
        }
        const unsigned char* bytes = _bytes + _used;
        _used += kNonceBytes;
        return bytes;
    }

private:
    static constexpr std::size_t kNonceBytes = 16;
    unsigned char _bytes[512];
    std::size_t _used = sizeof _bytes;
};

enum class NonceSource { Pooled, RandPerCall };

void hmacFloor(benchmark::State& state, const URLRequest& request,
               NonceSource source = NonceSource::Pooled) {
    const auto credential = workloads::credential();
    const TQURLRequestSigner signer(credential);
    const std::string baseString =
        *signer.signingResultForRequest(request, std::nullopt, 1318622958, "fixed-nonce")
             .signatureBaseString;
    const std::string key = *credential->signingKey();

    EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
    char digestName[] = "SHA1";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end()};
    EVP_MAC_CTX_set_params(context, params);
    NoncePool pool;
    for (auto _ : state) {
        unsigned char nonce[16];
        if (source == NonceSource::Pooled) {
            std::memcpy(nonce, pool.next(), sizeof nonce);
        } else {
            RAND_bytes(nonce, sizeof nonce);
        }
        benchmark::DoNotOptimize(nonce);
        EVP_MAC_init(context, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                     nullptr);
        EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(baseString.data()),
                       baseString.size());
        unsigned char digest[20];
        std::size_t digestSize = 0;
        EVP_MAC_final(context, digest, &digestSize, sizeof digest);
        unsigned char encoded[29];
        EVP_EncodeBlock(encoded, digest, static_cast<int>(digestSize));
        benchmark::DoNotOptimize(encoded);
    }
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
}

// RSA-SHA256's floor: the same nonce bytes, then EVP_DigestSign with the key parsed beforehand
// over the request's exact base string, and Base64 of the signature.
void BM_Floor_RSASHA256(benchmark::State& state) {
    const auto credential = workloads::rsaCredential();
    TQURLRequestSigner signer(credential);
    signer.setSignatureMethod(TQSignatureMethodRSASHA256);
    const std::string baseString =
        *signer
             .signingResultForRequest(workloads::typicalGet(), std::nullopt, 1318622958,
                                      "fixed-nonce")
             .signatureBaseString;
    const std::string& pem = *credential->rsaPrivateKey();
    BIO* text = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(text, nullptr, nullptr, nullptr);
    BIO_free(text);
    NoncePool pool;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pool.next());
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit_ex(context, nullptr, "SHA256", nullptr, nullptr, key, nullptr);
        unsigned char signature[512];
        std::size_t size = sizeof signature;
        EVP_DigestSign(context, signature, &size,
                       reinterpret_cast<const unsigned char*>(baseString.data()),
                       baseString.size());
        EVP_MD_CTX_free(context);
        unsigned char encoded[700];
        EVP_EncodeBlock(encoded, signature, static_cast<int>(size));
        benchmark::DoNotOptimize(encoded);
    }
    EVP_PKEY_free(key);
}
BENCHMARK(BM_Floor_RSASHA256)->Unit(benchmark::kMicrosecond);

void BM_Floor_TypicalGet(benchmark::State& state) { hmacFloor(state, workloads::typicalGet()); }
BENCHMARK(BM_Floor_TypicalGet);

// Each thread with its own MAC and nonce pool: nothing shared, so the time per call it gains
// with threads is what the machine itself gives up when all of them run.
void BM_Floor_TypicalGet_Threads(benchmark::State& state) {
    hmacFloor(state, workloads::typicalGet());
}
BENCHMARK(BM_Floor_TypicalGet_Threads)->Threads(1)->Threads(2)->Threads(4)->Threads(8);

void BM_Floor_TypicalGet_RandPerCall(benchmark::State& state) {
    hmacFloor(state, workloads::typicalGet(), NonceSource::RandPerCall);
}
BENCHMARK(BM_Floor_TypicalGet_RandPerCall);

void BM_Floor_Form1MiB(benchmark::State& state) { hmacFloor(state, workloads::form1MiB()); }
BENCHMARK(BM_Floor_Form1MiB)->Unit(benchmark::kMillisecond);

void BM_Floor_FormBytes(benchmark::State& state) {
    hmacFloor(state, workloads::formPost(workloads::formBody(state.range(0))));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Floor_FormBytes)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 24)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tqoauth::bench
