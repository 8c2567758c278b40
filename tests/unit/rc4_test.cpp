// RC4 against RFC 6229's test vectors, against itself cut at arbitrary piece
// sizes, and against OpenSSL's legacy RC4 when that provider can be loaded.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/rc4.h"
#include "unit_helpers.h"

namespace {

// One row is one test case. The offsets come in pairs 16 bytes apart, such as 240 and 256, so that
// after the first pair the two rows together cover 32 bytes across a multiple of 256, where RC4's
// 8-bit index wraps back to zero.
struct Rfc6229Vector {
  // Hex text with two digits for a byte. The key length is not stored separately but follows from
  // the text: 10 digits make a 5-byte key.
  const char* key;
  // Counted in bytes from the start of the keystream for a freshly set up key, so a test has to
  // produce and discard this many bytes first.
  std::size_t offset;
  const char* keystream;  // 16 bytes of keystream at offset
};

// RFC 6229, section 2: both key sets, every key length, every offset.
constexpr Rfc6229Vector kRfc6229[] = {
    // 40-bit key 0102030405
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405", 496, "42b7d0cdd918a8a33dd51781c81f4041"},
    {"0102030405", 512, "6459844432a7da923cfb3eb4980661f6"},
    {"0102030405", 752, "ec10327bde2beefd18f9277680457e22"},
    {"0102030405", 768, "eb62638d4f0ba1fe9fca20e05bf8ff2b"},
    {"0102030405", 1008, "45129048e6a0ed0b56b490338f078da5"},
    {"0102030405", 1024, "30abbcc7c20b01609f23ee2d5f6bb7df"},
    {"0102030405", 1520, "3294f744d8f9790507e70f62e5bbceea"},
    {"0102030405", 1536, "d8729db41882259bee4f825325f5a130"},
    {"0102030405", 2032, "1eb14a0c13b3bf47fa2a0ba93ad45b8b"},
    {"0102030405", 2048, "cc582f8ba9f265e2b1be9112e975d2d7"},
    {"0102030405", 3056, "f2e30f9bd102ecbf75aaade9bc35c43c"},
    {"0102030405", 3072, "ec0e11c479dc329dc8da7968fe965681"},
    {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
    {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
    // 40-bit key 833222772a
    {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 16, "20f060c2f2e5126501d3d4fea10d5fc0"},
    {"833222772a", 240, "faa148e99046181fec6b2085f3b20ed9"},
    {"833222772a", 256, "f0daf5bab3d596839857846f73fbfe5a"},
    {"833222772a", 496, "1c7e2fc4639232fe297584b296996bc8"},
    {"833222772a", 512, "3db9b249406cc8edffac55ccd322ba12"},
    {"833222772a", 752, "e4f9f7e0066154bbd125b745569bc897"},
    {"833222772a", 768, "75d5ef262b44c41a9cf63ae14568e1b9"},
    {"833222772a", 1008, "6da453dbf81e82334a3d8866cb50a1e3"},
    {"833222772a", 1024, "7828d074119cab5c22b294d7a9bfa0bb"},
    {"833222772a", 1520, "adb89cea9a15fbe617295bd04b8ca05c"},
    {"833222772a", 1536, "6251d87fd4aaae9a7e4ad5c217d3f300"},
    {"833222772a", 2032, "e7119bd6dd9b22afe8f89585432881e2"},
    {"833222772a", 2048, "785b60fd7ec4e9fcb6545f350d660fab"},
    {"833222772a", 3056, "afecc037fdb7b0838eb3d70bcd268382"},
    {"833222772a", 3072, "dbc1a7b49d57358cc9fa6d61d73b7cf0"},
    {"833222772a", 4080, "6349d126a37afcba89794f9804914fdc"},
    {"833222772a", 4096, "bf42c3018c2f7c66bfde524975768115"},
    // 56-bit key 01020304050607
    {"01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"},
    {"01020304050607", 16, "e620f1390d19bd84e2e0fd752031afc1"},
    {"01020304050607", 240, "914f02531c9218810df60f67e338154c"},
    {"01020304050607", 256, "d0fdb583073ce85ab83917740ec011d5"},
    {"01020304050607", 496, "75f81411e871cffa70b90c74c592e454"},
    {"01020304050607", 512, "0bb87202938dad609e87a5a1b079e5e4"},
    {"01020304050607", 752, "c2911246b612e7e7b903dfeda1dad866"},
    {"01020304050607", 768, "32828f91502b6291368de8081de36fc2"},
    {"01020304050607", 1008, "f3b9a7e3b297bf9ad804512f9063eff1"},
    {"01020304050607", 1024, "8ecb67a9ba1f55a5a067e2b026a3676f"},
    {"01020304050607", 1520, "d2aa902bd42d0d7cfd340cd45810529f"},
    {"01020304050607", 1536, "78b272c96e42eab4c60bd914e39d06e3"},
    {"01020304050607", 2032, "f4332fd31a079396ee3cee3f2a4ff049"},
    {"01020304050607", 2048, "05459781d41fda7f30c1be7e1246c623"},
    {"01020304050607", 3056, "adfd3868b8e51485d5e610017e3dd609"},
    {"01020304050607", 3072, "ad26581c0c5be45f4cea01db2f3805d5"},
    {"01020304050607", 4080, "f3172ceffc3b3d997c85ccd5af1a950c"},
    {"01020304050607", 4096, "e74b0b9731227fd37c0ec08a47ddd8b8"},
    // 56-bit key 1910833222772a
    {"1910833222772a", 0, "bc9222dbd3274d8fc66d14ccbda6690b"},
    {"1910833222772a", 16, "7ae627410c9a2be693df5bb7485a63e3"},
    {"1910833222772a", 240, "3f0931aa03defb300f060103826f2a64"},
    {"1910833222772a", 256, "beaa9ec8d59bb68129f3027c96361181"},
    {"1910833222772a", 496, "74e04db46d28648d7dee8a0064b06cfe"},
    {"1910833222772a", 512, "9b5e81c62fe023c55be42f87bbf932b8"},
    {"1910833222772a", 752, "ce178fc1826efecbc182f57999a46140"},
    {"1910833222772a", 768, "8bdf55cd55061c06dba6be11de4a578a"},
    {"1910833222772a", 1008, "626f5f4dce652501f3087d39c92cc349"},
    {"1910833222772a", 1024, "42daac6a8f9ab9a7fd137c6037825682"},
    {"1910833222772a", 1520, "cc03fdb79192a207312f53f5d4dc33d9"},
    {"1910833222772a", 1536, "f70f14122a1c98a3155d28b8a0a8a41d"},
    {"1910833222772a", 2032, "2a3a307ab2708a9c00fe0b42f9c2d6a1"},
    {"1910833222772a", 2048, "862617627d2261eab0b1246597ca0ae9"},
    {"1910833222772a", 3056, "55f877ce4f2e1ddbbf8e13e2cde0fdc8"},
    {"1910833222772a", 3072, "1b1556cb935f173337705fbb5d501fc1"},
    {"1910833222772a", 4080, "ecd0e96602be7f8d5092816cccf2c2e9"},
    {"1910833222772a", 4096, "027881fab4993a1c262024a94fff3f61"},
    // 64-bit key 0102030405060708
    {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
    {"0102030405060708", 16, "8263efdb45c4a18684ef87e6b19e5b09"},
    {"0102030405060708", 240, "9636ebc9841926f4f7d1f362bddf6e18"},
    {"0102030405060708", 256, "d0a990ff2c05fef5b90373c9ff4b870a"},
    {"0102030405060708", 496, "73239f1db7f41d80b643c0c52518ec63"},
    {"0102030405060708", 512, "163b319923a6bdb4527c626126703c0f"},
    {"0102030405060708", 752, "49d6c8af0f97144a87df21d91472f966"},
    {"0102030405060708", 768, "44173a103b6616c5d5ad1cee40c863d0"},
    {"0102030405060708", 1008, "273c9c4b27f322e4e716ef53a47de7a4"},
    {"0102030405060708", 1024, "c6d0e7b226259fa9023490b26167ad1d"},
    {"0102030405060708", 1520, "1fe8986713f07c3d9ae1c163ff8cf9d3"},
    {"0102030405060708", 1536, "8369e1a965610be887fbd0c79162aafb"},
    {"0102030405060708", 2032, "0a0127abb44484b9fbef5abcae1b579f"},
    {"0102030405060708", 2048, "c2cdadc6402e8ee866e1f37bdb47e42c"},
    {"0102030405060708", 3056, "26b51ea37df8e1d6f76fc3b66a7429b3"},
    {"0102030405060708", 3072, "bc7683205d4f443dc1f29dda3315c87b"},
    {"0102030405060708", 4080, "d5fa5a3469d29aaaf83d23589db8c85b"},
    {"0102030405060708", 4096, "3fb46e2c8f0f068edce8cdcd7dfc5862"},
    // 64-bit key 641910833222772a
    {"641910833222772a", 0, "bbf609de9413172d07660cb680716926"},
    {"641910833222772a", 16, "46101a6dab43115d6c522b4fe93604a9"},
    {"641910833222772a", 240, "cbe1fff21c96f3eef61e8fe0542cbdf0"},
    {"641910833222772a", 256, "347938bffa4009c512cfb4034b0dd1a7"},
    {"641910833222772a", 496, "7867a786d00a7147904d76ddf1e520e3"},
    {"641910833222772a", 512, "8d3e9e1caefcccb3fbf8d18f64120b32"},
    {"641910833222772a", 752, "942337f8fd76f0fae8c52d7954810672"},
    {"641910833222772a", 768, "b8548c10f51667f6e60e182fa19b30f7"},
    {"641910833222772a", 1008, "0211c7c6190c9efd1237c34c8f2e06c4"},
    {"641910833222772a", 1024, "bda64f65276d2aacb8f90212203a808e"},
    {"641910833222772a", 1520, "bd3820f732ffb53ec193e79d33e27c73"},
    {"641910833222772a", 1536, "d0168616861907d482e36cdac8cf5749"},
    {"641910833222772a", 2032, "97b0f0f224b2d2317114808fb03af7a0"},
    {"641910833222772a", 2048, "e59616e469787939a063ceea9af956d1"},
    {"641910833222772a", 3056, "c47e0dc1660919c11101208f9e69aa1f"},
    {"641910833222772a", 3072, "5ae4f12896b8379a2aad89b5b553d6b0"},
    {"641910833222772a", 4080, "6b6b098d0c293bc2993d80bf0518b6d9"},
    {"641910833222772a", 4096, "8170cc3ccd92a698621b939dd38fe7b9"},
    // 80-bit key 0102030405060708090a
    {"0102030405060708090a", 0, "ede3b04643e586cc907dc21851709902"},
    {"0102030405060708090a", 16, "03516ba78f413beb223aa5d4d2df6711"},
    {"0102030405060708090a", 240, "3cfd6cb58ee0fdde640176ad0000044d"},
    {"0102030405060708090a", 256, "48532b21fb6079c9114c0ffd9c04a1ad"},
    {"0102030405060708090a", 496, "3e8cea98017109979084b1ef92f99d86"},
    {"0102030405060708090a", 512, "e20fb49bdb337ee48b8d8dc0f4afeffe"},
    {"0102030405060708090a", 752, "5c2521eacd7966f15e056544bea0d315"},
    {"0102030405060708090a", 768, "e067a7031931a246a6c3875d2f678acb"},
    {"0102030405060708090a", 1008, "a64f70af88ae56b6f87581c0e23e6b08"},
    {"0102030405060708090a", 1024, "f449031de312814ec6f319291f4a0516"},
    {"0102030405060708090a", 1520, "bdae85924b3cb1d0a2e33a30c6d79599"},
    {"0102030405060708090a", 1536, "8a0feddbac865a09bcd127fb562ed60a"},
    {"0102030405060708090a", 2032, "b55a0a5b51a12a8be34899c3e047511a"},
    {"0102030405060708090a", 2048, "d9a09cea3ce75fe39698070317a71339"},
    {"0102030405060708090a", 3056, "552225ed1177f44584ac8cfa6c4eb5fc"},
    {"0102030405060708090a", 3072, "7e82cbabfc95381b080998442129c2f8"},
    {"0102030405060708090a", 4080, "1f135ed14ce60a91369d2322bef25e3c"},
    {"0102030405060708090a", 4096, "08b6be45124a43e2eb77953f84dc8553"},
    // 80-bit key 8b37641910833222772a
    {"8b37641910833222772a", 0, "ab65c26eddb287600db2fda10d1e605c"},
    {"8b37641910833222772a", 16, "bb759010c29658f2c72d93a2d16d2930"},
    {"8b37641910833222772a", 240, "b901e8036ed1c383cd3c4c4dd0a6ab05"},
    {"8b37641910833222772a", 256, "3d25ce4922924c55f064943353d78a6c"},
    {"8b37641910833222772a", 496, "12c1aa44bbf87e75e611f69b2c38f49b"},
    {"8b37641910833222772a", 512, "28f2b3434b65c09877470044c6ea170d"},
    {"8b37641910833222772a", 752, "bd9ef822de5288196134cf8af7839304"},
    {"8b37641910833222772a", 768, "67559c23f052158470a296f725735a32"},
    {"8b37641910833222772a", 1008, "8bab26fbc2c12b0f13e2ab185eabf241"},
    {"8b37641910833222772a", 1024, "31185a6d696f0cfa9b42808b38e132a2"},
    {"8b37641910833222772a", 1520, "564d3dae183c5234c8af1e51061c44b5"},
    {"8b37641910833222772a", 1536, "3c0778a7b5f72d3c23a3135c7d67b9f4"},
    {"8b37641910833222772a", 2032, "f34369890fcf16fb517dcaae4463b2dd"},
    {"8b37641910833222772a", 2048, "02f31c81e8200731b899b028e791bfa7"},
    {"8b37641910833222772a", 3056, "72da646283228c14300853701795616f"},
    {"8b37641910833222772a", 3072, "4e0a8c6f7934a788e2265e81d6d0c8f4"},
    {"8b37641910833222772a", 4080, "438dd5eafea0111b6f36b4b938da2a68"},
    {"8b37641910833222772a", 4096, "5f6bfc73815874d97100f086979357d8"},
    // 128-bit key 0102030405060708090a0b0c0d0e0f10
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
    {"0102030405060708090a0b0c0d0e0f10", 496, "b6d1e6c4a5e4771cad79538df295fb11"},
    {"0102030405060708090a0b0c0d0e0f10", 512, "c68c1d5c559a974123df1dbc52a43b89"},
    {"0102030405060708090a0b0c0d0e0f10", 752, "c5ecf88de897fd57fed301701b82a259"},
    {"0102030405060708090a0b0c0d0e0f10", 768, "eccbe13de1fcc91c11a0b26c0bc8fa4d"},
    {"0102030405060708090a0b0c0d0e0f10", 1008, "e7a72574f8782ae26aabcf9ebcd66065"},
    {"0102030405060708090a0b0c0d0e0f10", 1024, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
    {"0102030405060708090a0b0c0d0e0f10", 1520, "b40110c4190b5622a96116b0017ed297"},
    {"0102030405060708090a0b0c0d0e0f10", 1536, "ffa0b514647ec04f6306b892ae661181"},
    {"0102030405060708090a0b0c0d0e0f10", 2032, "d03d1bc03cd33d70dff9fa5d71963ebd"},
    {"0102030405060708090a0b0c0d0e0f10", 2048, "8a44126411eaa78bd51e8d87a8879bf5"},
    {"0102030405060708090a0b0c0d0e0f10", 3056, "fabeb76028ade2d0e48722e46c4615a3"},
    {"0102030405060708090a0b0c0d0e0f10", 3072, "c05d88abd50357f935a63c59ee537623"},
    {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    // 128-bit key ebb46227c6cc8b37641910833222772a
    {"ebb46227c6cc8b37641910833222772a", 0, "720c94b63edf44e131d950ca211a5a30"},
    {"ebb46227c6cc8b37641910833222772a", 16, "c366fdeacf9ca80436be7c358424d20b"},
    {"ebb46227c6cc8b37641910833222772a", 240, "b3394a40aabf75cba42282ef25a0059f"},
    {"ebb46227c6cc8b37641910833222772a", 256, "4847d81da4942dbc249defc48c922b9f"},
    {"ebb46227c6cc8b37641910833222772a", 496, "08128c469f275342adda202b2b58da95"},
    {"ebb46227c6cc8b37641910833222772a", 512, "970dacef40ad98723bac5d6955b81761"},
    {"ebb46227c6cc8b37641910833222772a", 752, "3cb89993b07b0ced93de13d2a11013ac"},
    {"ebb46227c6cc8b37641910833222772a", 768, "ef2d676f1545c2c13dc680a02f4adbfe"},
    {"ebb46227c6cc8b37641910833222772a", 1008, "b60595514f24bc9fe522a6cad7393644"},
    {"ebb46227c6cc8b37641910833222772a", 1024, "b515a8c5011754f59003058bdb81514e"},
    {"ebb46227c6cc8b37641910833222772a", 1520, "3c70047e8cbc038e3b9820db601da495"},
    {"ebb46227c6cc8b37641910833222772a", 1536, "1175da6ee756de46a53e2b075660b770"},
    {"ebb46227c6cc8b37641910833222772a", 2032, "00a542bba02111cc2c65b38ebdba587e"},
    {"ebb46227c6cc8b37641910833222772a", 2048, "5865fdbb5b48064104e830b380f2aede"},
    {"ebb46227c6cc8b37641910833222772a", 3056, "34b21ad2ad44e999db2d7f0863f0d9b6"},
    {"ebb46227c6cc8b37641910833222772a", 3072, "84a9218fc36e8a5f2ccfbeae53a27d25"},
    {"ebb46227c6cc8b37641910833222772a", 4080, "a2221a11b833ccb498a59540f0545f4a"},
    {"ebb46227c6cc8b37641910833222772a", 4096, "5bbeb4787d59e5373fdbea6c6f75c29b"},
    // 192-bit key 0102030405060708090a0b0c0d0e0f101112131415161718
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 0, "0595e57fe5f0bb3c706edac8a4b2db11"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 16, "dfde31344a1af769c74f070aee9e2326"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 240, "b06b9b1e195d13d8f4a7995c4553ac05"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 256, "6bd2378ec341c9a42f37ba79f88a32ff"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 496, "e70bce1df7645adb5d2c4130215c3522"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 512, "9a5730c7fcb4c9af51ffda89c7f1ad22"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 752, "0485055fd4f6f0d963ef5ab9a5476982"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 768, "591fc66bcda10e452b03d4551f6b62ac"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 1008, "2753cc83988afa3e1688a1d3b42c9a02"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 1024, "93610d523d1d3f0062b3c2a3bbc7c7f0"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 1520, "96c248610aadedfeaf8978c03de8205a"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 1536, "0e317b3d1c73b9e9a4688f296d133a19"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 2032, "bdf0e6c3cca5b5b9d533b69c56ada120"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 2048, "88a218b6e2ece1e6246d44c759d19b10"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 3056, "6866397e95c140534f94263421006e40"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 3072, "32cb0a1e9542c6b3b8b398abc3b0f1d5"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 4080, "29a0b8aed54a132324c62e423f54b4c8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 4096, "3cb0f3b5020a98b82af9fe154484a168"},
    // 192-bit key c109163908ebe51debb46227c6cc8b37641910833222772a
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 0, "54b64e6b5a20b5e2ec84593dc7989da7"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 16, "c135eee237a85465ff97dc03924f45ce"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 240, "cfcc922fb4a14ab45d6175aabbf2d201"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 256, "837b87e2a446ad0ef798acd02b94124f"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 496, "17a6dbd664926a0636b3f4c37a4f4694"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 512, "4a5f9f26aeeed4d4a25f632d305233d9"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 752, "80a3d01ef00c8e9a4209c17f4eeb358c"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 768, "d15e7d5ffaaabc0207bf200a117793a2"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 1008, "349682bf588eaa52d0aa1560346aeafa"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 1024, "f5854cdb76c889e3ad63354e5f7275e3"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 1520, "532c7ceccb39df3236318405a4b1279c"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 1536, "baefe6d9ceb651842260e0d1e05e3b90"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 2032, "e82d8c6db54e3c633f581c952ba04207"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 2048, "4b16e50abd381bd70900a9cd9a62cb23"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 3056, "3682ee33bd148bd9f58656cd8f30d9fb"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 3072, "1e5a0b8475045d9b20b2628624edfd9e"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 4080, "63edd684fb826282fe528f9c0e9237bc"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 4096, "e4dd2e98d6960fae0b43545456743391"},
    // 256-bit key 0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0,
     "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 16,
     "cfa45c9f7e714b54bdfa80027cb14380"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 240,
     "114ae344ded71b35f2e60febad727fd8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 256,
     "02e1e7056b0f623900496422943e97b6"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 496,
     "91cb93c787964e10d9527d999c6f936b"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 512,
     "49b18b42f8e8367cbeb5ef104ba1c7cd"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 752,
     "87084b3ba700bade955610672745b374"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 768,
     "e7a7b9e9ec540d5ff43bdb12792d1b35"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 1008,
     "c799b596738f6b018c76c74b1759bd90"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 1024,
     "7fec5bfd9f9b89ce6548309092d7e958"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 1520,
     "40f250b26d1f096a4afd4c340a588815"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 1536,
     "3e34135c79db010200767651cf263073"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 2032,
     "f656abccf88dd827027b2ce917d464ec"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 2048,
     "18b62503bfbc077fbabb98f20d98ab34"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 3056,
     "8aed95ee5b0dcbfbef4eb21d3a3f52f9"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 3072,
     "625a1ab00ee39a5327346bddb01a9c18"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4080,
     "a13a7c79c7e119b5ab0296ab28c300b9"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4096,
     "f3e4c0a2e02d1d01f7f0a74618af2b48"},
    // 256-bit key 1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 0,
     "dd5bcb0018e922d494759d7c395d02d3"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 16,
     "c8446f8f77abf737685353eb89a1c9eb"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 240,
     "af3e30f9c095045938151575c3fb9098"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 256,
     "f8cb6274db99b80b1d2012a98ed48f0e"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 496,
     "25c3005a1cb85de076259839ab7198ab"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 512,
     "9dcbc183e8cb994b727b75be3180769c"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 752,
     "a1d3078dfa9169503ed9d4491dee4eb2"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 768,
     "8514a5495858096f596e4bcd66b10665"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 1008,
     "5f40d59ec1b03b33738efa60b2255d31"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 1024,
     "3477c7f764a41baceff90bf14f92b7cc"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 1520,
     "ac4e95368d99b9eb78b8da8f81ffa795"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 1536,
     "8c3c13f8c2388bb73f38576e65b7c446"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 2032,
     "13c4b9c1dfb66579eddd8a280b9f7316"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 2048,
     "ddd27820550126698efaadc64b64f66e"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 3056,
     "f08f2e66d28ed143f3a237cf9de73559"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 3072,
     "9ea36c525531b880ba124334f57b0b70"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 4080,
     "d5a39e3dfcc50280bac4a6b5aa0dca7d"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 4096,
     "370b1c1fe655916d97fd0d47ca1d72b8"},
};

// The fixture holds no state. A case builds its own ciphers from the row it is given, so the cases
// don't depend on the order they run in.
class Rc4Rfc6229 : public ::testing::TestWithParam<Rfc6229Vector> {};

// RC4 XORs its keystream into the data, so enciphering zero bytes leaves the keystream itself in
// the buffer. The row is checked twice: once by reaching the offset within a single call, and once
// by reaching it through many short calls, which works only if the cipher keeps its position
// between calls.
TEST_P(Rc4Rfc6229, KeystreamAtOffset) {
  const Rfc6229Vector& vector = GetParam();
  const std::vector<std::uint8_t> key = FromHex(vector.key);
  const std::vector<std::uint8_t> expected = FromHex(vector.keystream);
  // An assertion that ends the case, since both comparisons below are made against 16 bytes and
  // would say nothing useful about the cipher if the row had another length.
  ASSERT_EQ(expected.size(), 16U);

  // One call over offset + 16 zero bytes.
  std::vector<std::uint8_t> whole(vector.offset + 16, 0);
  // A cipher moves forward through its keystream with the bytes it is given and is not rewound
  // here, so the two ways of reaching the offset need an object each, both set up from the same
  // key.
  Rc4 one_call(key);
  one_call.Apply(whole.data(), whole.size());
  // The buffer is offset + 16 bytes long, so the range from the offset to the end is exactly the
  // 16 bytes to compare. The cast is there because iterator arithmetic takes a signed difference.
  EXPECT_EQ(std::vector<std::uint8_t>(whole.begin() + static_cast<std::ptrdiff_t>(vector.offset),
                                      whole.end()),
            expected);

  // Skip to the offset in pieces of 7, then the 16 bytes in one piece.
  Rc4 pieces(key);
  // What lands in this buffer is never compared; it exists to move the cipher forward. For offset
  // 0 it is empty, the loop does not run, and the block below is the first call on the cipher.
  std::vector<std::uint8_t> skip(vector.offset, 0);
  // Seven divides neither 8 nor 16, so the pieces start at changing positions relative to words
  // and 16-byte rounds. The last piece is cut to what is left: offset 16 is skipped as 7, 7 and 2
  // bytes, and offset 4096 as 585 pieces of 7 and one of 1. Without the cut the cipher would run
  // past the buffer and past the offset.
  for (std::size_t done = 0; done < skip.size(); done += 7) {
    pieces.Apply(skip.data() + done, std::min<std::size_t>(7, skip.size() - done));
  }
  // A new zeroed buffer, so the bytes compared below depend on the position held inside the cipher
  // and on nothing left over from the skipped part.
  std::vector<std::uint8_t> block(16, 0);
  pieces.Apply(block.data(), block.size());
  EXPECT_EQ(block, expected);
}

// No name generator is given, so gtest numbers the cases by their index in the table. Inserting a
// row in the middle renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(AllVectors, Rc4Rfc6229, ::testing::ValuesIn(kRfc6229));

// Pseudo-random bytes, the same on every run.
std::vector<std::uint8_t> TestBytes(std::size_t length, std::uint32_t seed) {
  // The C++ standard fixes the output of mt19937 for a given seed, so the same length and seed
  // give the same bytes with any standard library. A distribution from the random header would not
  // promise that.
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> bytes(length);
  for (auto& byte : bytes) {
    // One draw is spent on each byte and its low 8 bits are kept. A shorter result is therefore a
    // prefix of a longer one made with the same seed, which is why the tests give their key and
    // their plaintext different seeds.
    byte = static_cast<std::uint8_t>(generator());
  }
  return bytes;
}

// The reference result that the cut versions are compared with. The data is taken by value,
// enciphered in place and returned, so the caller's plaintext stays as it was and can be used
// again. Since RC4 is its own inverse, the same helper also deciphers.
std::vector<std::uint8_t> InOneCall(std::span<const std::uint8_t> key,
                                    std::vector<std::uint8_t> data) {
  Rc4 cipher(key);
  cipher.Apply(data.data(), data.size());
  return data;
}

// Enciphers the data with one cipher over many calls, going through piece_sizes again and again
// until the data is used up. The list must not be empty, because its size is used as a divisor,
// and it must hold at least one size above zero, or the loop would never end.
std::vector<std::uint8_t> InPieces(std::span<const std::uint8_t> key,
                                   std::vector<std::uint8_t> data,
                                   const std::vector<std::size_t>& piece_sizes) {
  Rc4 cipher(key);
  std::size_t done = 0;
  std::size_t next = 0;
  while (done < data.size()) {
    // The last piece is cut to the bytes that remain. With sizes {1000, 0} and 2500 bytes the
    // calls take 1000, 0, 1000, 0 and 500 bytes.
    const std::size_t piece = std::min(piece_sizes[next % piece_sizes.size()], data.size() - done);
    cipher.Apply(data.data() + done, piece);
    done += piece;
    // Moves on after an empty piece as well. Otherwise a zero in the list would be chosen forever,
    // as it leaves done unchanged.
    ++next;
  }
  // At this point done equals the size of the data, so the pointer is one past the end. It may be
  // passed along but not read or written, and the length of 0 asks for neither. For empty data
  // this is the only call made.
  cipher.Apply(data.data() + done, 0);  // an empty final piece changes nothing
  return data;
}

// The password key of "abc" (MD5 of 61 00 62) and the first keystream bytes
// the platform's provider gives for it; no OpenSSL needed.
TEST(Rc4KnownAnswer, PasswordKeyOfAbc) {
  const std::vector<std::uint8_t> key = FromHex("70350f6027bce3713f6b76473084309b");
  // Sixteen zero bytes turn into the first 16 bytes of keystream. The expected value is fixed in
  // the source, so this check also runs where the comparison with OpenSSL further down is skipped.
  EXPECT_EQ(InOneCall(key, std::vector<std::uint8_t>(16, 0)),
            FromHex("a501f24dddb8ca3378500257fc367330"));
}

// Compares a single call with the same data cut in fixed patterns. A mismatch means that some
// state was lost or advanced wrongly at a boundary between two calls.
TEST(Rc4Pieces, AnyCutGivesTheSameStream) {
  const std::vector<std::uint8_t> key = TestBytes(16, 1);
  // 10007 is a prime, so apart from single bytes no repeated piece size divides it evenly and the
  // stream ends on a shortened piece. With pieces of 1000, for example, the eleventh has 7 bytes.
  const std::vector<std::uint8_t> plain = TestBytes(10007, 2);
  const std::vector<std::uint8_t> expected = InOneCall(key, plain);
  // Several sizes sit just below, on and just above a boundary: 7, 8 and 9 around a word of 8
  // bytes, 999, 1000 and 1001, and 255 and 257 around the 256 entries of the RC4 state. {1000, 0}
  // puts an empty call in the middle of the stream, and the longer lists change the starting
  // position from piece to piece.
  const std::vector<std::vector<std::size_t>> cuts = {
      {1},           {7},        {8},
      {9},           {1000},     {1001},
      {999},         {1000, 0},  {3, 1, 4, 1, 5, 9, 2, 6},
      {13, 1000, 1}, {255, 257},
  };
  for (const auto& cut : cuts) {
    // The message gives the first size alone, so {1000} and {1000, 0} read the same when they
    // fail.
    EXPECT_EQ(InPieces(key, plain, cut), expected) << "first piece size " << cut.front();
  }
}

// Does with random cuts what the test above does with chosen ones, and varies the key length too.
// The generator has a fixed seed, so a failure can be repeated by running the same build again.
TEST(Rc4Pieces, RandomCutsAndKeyLengths) {
  std::mt19937 generator(3);
  // The generator is captured by reference, so lengths, seeds and piece sizes are all drawn from
  // one advancing sequence. The cast is needed because the result type of mt19937 may be wider
  // than 32 bits.
  auto seed = [&generator] { return static_cast<std::uint32_t>(generator()); };
  for (int round = 0; round < 200; ++round) {
    // The remainder is 0 to 255, so adding 1 gives key lengths from 1 to 256 bytes. A longer key
    // would bring nothing new, as RC4's key setup takes 256 steps and uses one key byte in each.
    const std::vector<std::uint8_t> key = TestBytes(1 + generator() % 256, seed());
    // The length runs from 0 to 3999. When it is 0, InPieces skips its loop and makes just its
    // empty final call, and both sides must return an empty vector.
    const std::vector<std::uint8_t> plain = TestBytes(generator() % 4000, seed());
    std::vector<std::size_t> cut;
    cut.reserve(17);
    for (int n = 0; n < 16; ++n) {
      // Sizes from 0 to 39 mix empty pieces, pieces too short for a round of 16 bytes, and pieces
      // with one or two whole rounds and some bytes around them. All 16 draws could be 0, which is
      // the case the extra 1 below guards against.
      cut.push_back(generator() % 40);
    }
    cut.push_back(1);  // so that every cut makes progress
    EXPECT_EQ(InPieces(key, plain, cut), InOneCall(key, plain)) << "round " << round;
  }
}

// Enciphering and deciphering are the same XOR, so applying the keystream twice gives the
// plaintext back. This holds only if both passes start at the beginning of the keystream, which
// they do because each helper sets up its own cipher from the key.
TEST(Rc4Pieces, DecipheringRestoresThePlaintext) {
  const std::vector<std::uint8_t> key = TestBytes(16, 4);
  const std::vector<std::uint8_t> plain = TestBytes(2500, 5);
  // The two passes are cut differently on purpose: one call over 2500 bytes on the way out, then
  // pieces of 1000, 1000 and 500 on the way back.
  EXPECT_EQ(InPieces(key, InOneCall(key, plain), {1000}), plain);
}

// Checks that the result does not depend on where the data lies in memory. This matters for code
// that handles several bytes at a time, since a word or a 16-byte block may then start at any
// address.
TEST(Rc4Pieces, UnalignedData) {
  const std::vector<std::uint8_t> key = TestBytes(5, 6);
  const std::vector<std::uint8_t> plain = TestBytes(1100, 7);
  const std::vector<std::uint8_t> expected = InOneCall(key, plain);
  // Shifts 1 to 7 cover the ways to miss an 8-byte boundary, given a buffer that itself starts on
  // one. Shift 0 is left out because the expected value was already made from the start of a
  // buffer.
  for (std::size_t shift = 1; shift < 8; ++shift) {
    // The filler in front moves the plaintext away from the start of the allocation. The cipher is
    // handed a pointer past the filler and the length of the plaintext, so the filler takes up no
    // keystream.
    std::vector<std::uint8_t> shifted(shift, 0);
    shifted.insert(shifted.end(), plain.begin(), plain.end());
    Rc4 cipher(key);
    cipher.Apply(shifted.data() + shift, plain.size());
    // The filler is left out of the comparison; only the bytes that were handed to the cipher are
    // checked.
    EXPECT_EQ(std::vector<std::uint8_t>(shifted.begin() + static_cast<std::ptrdiff_t>(shift),
                                        shifted.end()),
              expected)
        << "shift " << shift;
  }
}

// Apply runs whole rounds of 16 bytes and single steps around them, in
// assembly where it can; ApplyPortable runs single steps and words of 8. Both must give one
// stream for every start position, piece size and key, including the steps
// where j lands on one of the entries read ahead and the round that wraps at 256.
TEST(Rc4Pieces, RoundsMatchThePortableForm) {
  std::mt19937 generator(10);
  auto seed = [&generator] { return static_cast<std::uint32_t>(generator()); };
  for (int round = 0; round < 40; ++round) {
    const std::vector<std::uint8_t> key = TestBytes(1 + generator() % 256, seed());
    // Between 20000 and 24999 bytes, enough for the 8-bit index to wrap at least 78 times in a
    // round, so rare meetings of the two indices have many chances to occur.
    const std::vector<std::uint8_t> plain = TestBytes(20000 + generator() % 5000, seed());
    std::vector<std::uint8_t> rounds = plain;
    std::vector<std::uint8_t> portable = plain;
    // Both ciphers start from the same key and are given the same pieces in the same order, so
    // they should be at the same position after every call. Each works on its own copy of the
    // plaintext, as Apply and ApplyPortable change the data in place.
    Rc4 fast(key);
    Rc4 slow(key);
    std::size_t done = 0;
    while (done < plain.size()) {
      // Pieces of 0 to 1099 bytes. Their odd lengths make the next call begin at an arbitrary
      // index, so whole rounds don't keep starting at the same place. A draw of 0 is harmless:
      // both ciphers get an empty call and the loop draws again.
      const std::size_t piece = std::min<std::size_t>(generator() % 1100, plain.size() - done);
      fast.Apply(rounds.data() + done, piece);
      slow.ApplyPortable(portable.data() + done, piece);
      done += piece;
    }
    // Ends the test at the first round that differs, and the number tells which one it was.
    ASSERT_EQ(rounds, portable) << "round " << round;
    // Two functions that left the data untouched would agree with each other, so equality alone is
    // not enough. This makes sure that something was enciphered.
    ASSERT_NE(rounds, plain);
  }
}

// OpenSSL's RC4 from its legacy provider, in a library context of its own so
// that the default context of the other tests stays as it is.
class LegacyRc4 {
 public:
  // Each step runs only if the one before it succeeded, and a failed step leaves its handle null.
  // The constructor does not report an error itself: the caller has to ask Available before using
  // the object, so that a missing provider can lead to a skipped test.
  LegacyRc4() {
    context_ = OSSL_LIB_CTX_new();
    if (context_ != nullptr) {
      provider_ = OSSL_PROVIDER_load(context_, "legacy");
    }
    if (provider_ != nullptr) {
      // The fetch returns a reference that this object owns and has to free. It names the private
      // context, since a fetch from the default one would not see the provider loaded here.
      cipher_ = EVP_CIPHER_fetch(context_, "RC4", nullptr);
    }
  }
  // The object owns three handles, and a copy would free them a second time. Declaring these also
  // means that no move operations are generated.
  LegacyRc4(const LegacyRc4&) = delete;
  LegacyRc4& operator=(const LegacyRc4&) = delete;
  // Releases in the reverse order of creation: the cipher comes from the provider, and the
  // provider was loaded into the context. Both free functions accept null, so an object whose
  // constructor stopped halfway can be destroyed as well.
  ~LegacyRc4() {
    EVP_CIPHER_free(cipher_);
    if (provider_ != nullptr) {
      OSSL_PROVIDER_unload(provider_);
    }
    OSSL_LIB_CTX_free(context_);
  }
  // Testing the last handle is enough, because it can be set only after the context and the
  // provider were.
  bool Available() const { return cipher_ != nullptr; }

  // Must be called only when Available is true. The data is taken by value and enciphered in
  // place, as in the helpers above, so the results can be compared directly. Each call has its own
  // EVP context and starts at the beginning of the keystream.
  std::vector<std::uint8_t> Encipher(std::span<const std::uint8_t> key,
                                     std::vector<std::uint8_t> data) const {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // The order matters. The cipher is set first without a key, then the key length, and only then
    // the key, because OpenSSL reads as many key bytes as the length in force and RC4 defaults to
    // 16. Giving a 5-byte key at once would read past its end. The chain stops at the first
    // failure, so a null context reaches none of the calls.
    bool ok = context != nullptr &&
              EVP_EncryptInit_ex2(context, cipher_, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size())) == 1 &&
              EVP_EncryptInit_ex2(context, nullptr, key.data(), nullptr, nullptr) == 1;
    std::size_t done = 0;
    while (ok && done < data.size()) {
      // The conversion to int below is needed because the EVP interface counts bytes in int. A
      // piece of at most 1000 always fits.
      const std::size_t piece = std::min<std::size_t>(1000, data.size() - done);
      int out = 0;
      // Input and output are the same address, which EVP allows. RC4 is a stream cipher and gives
      // back as many bytes as it takes, so any other count in out is treated as a failure. Nothing
      // is held back between calls, and so no final call is needed to flush a last block.
      ok = EVP_EncryptUpdate(context, data.data() + done, &out, data.data() + done,
                             static_cast<int>(piece)) == 1 &&
           out == static_cast<int>(piece);
      done += piece;
    }
    // Reached on success and on failure alike, since errors are kept in ok instead of returning
    // early. Freeing a null context does nothing.
    EVP_CIPHER_CTX_free(context);
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns a vector. After a failure the data comes back partly enciphered or
    // unchanged, but the running test is already marked as failed.
    EXPECT_TRUE(ok);
    return data;
  }

 private:
  // The null defaults are relied on: the constructor may stop before setting all three, and both
  // Available and the destructor then read the ones it did not reach.
  OSSL_LIB_CTX* context_ = nullptr;
  OSSL_PROVIDER* provider_ = nullptr;
  EVP_CIPHER* cipher_ = nullptr;
};

// Compares with an independent implementation over random key lengths and data, which can show an
// error that comparing Rc4 with itself would miss.
TEST(Rc4AgainstOpenSsl, RandomKeysAndData) {
  // One object serves all the rounds. The provider is loaded once, and Encipher makes a fresh
  // context for each key.
  const LegacyRc4 openssl;
  if (!openssl.Available()) {
    // Returns from the test and reports it as skipped, not passed, so the output shows that the
    // comparison did not take place.
    GTEST_SKIP() << "OpenSSL's legacy provider (RC4) cannot be loaded here";
  }
  std::mt19937 generator(8);
  auto seed = [&generator] { return static_cast<std::uint32_t>(generator()); };
  for (int round = 0; round < 50; ++round) {
    const std::vector<std::uint8_t> key = TestBytes(1 + generator() % 256, seed());
    // Up to 19999 bytes, and possibly none. With no data Encipher still sets the key but makes no
    // update call, and both sides return an empty vector.
    const std::vector<std::uint8_t> plain = TestBytes(generator() % 20000, seed());
    EXPECT_EQ(InPieces(key, plain, {1000}), openssl.Encipher(key, plain)) << "round " << round;
  }
  // The password key of "abc", MD5 of 61 00 62, over a megabyte; its first
  // keystream bytes are checked above without OpenSSL.
  const std::vector<std::uint8_t> key = FromHex("70350f6027bce3713f6b76473084309b");
  // 1 << 20 is 1048576 bytes, which both sides take as 1048 pieces of 1000 and a last one of 576.
  // The long run would show a position that drifts only after many calls.
  const std::vector<std::uint8_t> plain = TestBytes(1 << 20, 9);
  EXPECT_EQ(InPieces(key, plain, {1000}), openssl.Encipher(key, plain));
}

}  // namespace
