// The effect-file reader: a lexer over the source and a parser of the subset of the effect
// language that d3dx9effect.h describes. Nothing recurses, so a deeply nested function
// body costs no stack, and every name look-up is hashed, so a file of many declarations
// is read in time proportional to its size.
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/d3dx/headless.h"
#include "platform/os/files.h"

namespace {

// Applies to the count between the brackets of an array parameter. The message in ReadParameter
// spells this number out, so the two must change together.
const uint32_t l_nMaxElements = 65536;
// Numbers that all parameters of an effect hold together: the largest array of 4x4
// matrices, so that a small hostile file cannot make its values take gigabytes.
const uint64_t l_nMaxNumbers = 1048576;
// 16 MiB in bytes. PlatformD3DXReadFile shifts its limit right by 20 to name it in a message, so a
// limit that is not a whole number of MiB would be shown rounded down.
const size_t l_nMaxSource = 16u << 20;
// Longest token text quoted in a message.
const size_t l_nMaxQuoted = 40;

enum ETokenKind { TOKEN_END, TOKEN_NAME, TOKEN_NUMBER, TOKEN_STRING, TOKEN_PUNCT };

struct SToken {
    ETokenKind kind = TOKEN_END;
    // A string is held without its quotes, a number exactly as written with its suffix, and the
    // end of the file as empty text.
    std::string text;
    // A number written without point, exponent or suffix.
    bool integer = false;
    // Position of the token's first character, counted from 1. Columns count bytes, so a tab adds
    // one and a UTF-8 character of three bytes adds three.
    uint32_t line = 1;
    uint32_t column = 1;
};

// The first fault found, by the lexer or the parser. It has no file name; PlatformD3DXReadEffect
// adds the path when it builds the final message.
struct SFault {
    uint32_t line = 0;
    uint32_t column = 0;
    std::string message;
};

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || IsDigit(c);
}

// Folds ASCII letters only, so the result does not depend on the locale. The lengths are compared
// first, which keeps b[i] inside b for every i of the loop.
bool EqualNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A token as a message shows it: cut when long, and with '?' for the control characters
// that a string may hold, so that the message stays one line of text.
std::string Quote(const SToken& token) {
    if (token.kind == TOKEN_END) return "the end of the file";
    std::string text =
        token.text.size() > l_nMaxQuoted ? token.text.substr(0, l_nMaxQuoted) + "..." : token.text;
    // Where char is signed, bytes from 0x80 up are negative and would compare below the space. The
    // test for c >= 0 leaves them alone, so UTF-8 text in a name or string is not turned into
    // question marks.
    for (char& c : text)
        if ((c >= 0 && c < ' ') || c == 0x7F) c = '?';
    return token.kind == TOKEN_STRING ? "\"" + text + "\"" : "'" + text + "'";
}

class CLexer {
public:
    explicit CLexer(const std::string& source) : m_strSource(source) {}

    // The next token; false with the fault at a character that starts none.
    bool Next(SToken* token, SFault* fault) {
        // Space goes first, so that the position recorded next is that of the token and not of the
        // blanks before it.
        if (!SkipSpaceAndComments(fault)) return false;
        token->line = m_nLine;
        token->column = m_nColumn;
        // The caller passes the same token again and again, so whatever the previous one left here
        // has to be cleared.
        token->integer = false;
        token->text.clear();
        if (m_nPos >= m_strSource.size()) {
            token->kind = TOKEN_END;
            return true;
        }
        const char c = m_strSource[m_nPos];
        const size_t start = m_nPos;
        if (IsNameStart(c)) {
            while (m_nPos < m_strSource.size() && IsNameChar(m_strSource[m_nPos])) Step();
            token->kind = TOKEN_NAME;
            token->text = m_strSource.substr(start, m_nPos - start);
            return true;
        }
        // A point starts a number only when a digit follows: ".5" is one number, while the point
        // in "a.x" is punctuation. A sign is never part of a number, so "-1" comes out as two
        // tokens.
        if (IsDigit(c) || (c == '.' && IsDigit(At(m_nPos + 1)))) return Number(token, fault);
        if (c == '"') {
            Step();
            // There are no escapes: a backslash is an ordinary character and the next quote ends
            // the string. A line break also stops the search, and the fault then points at the
            // opening quote.
            while (m_nPos < m_strSource.size() && m_strSource[m_nPos] != '"' && m_strSource[m_nPos] != '\n')
                Step();
            if (At(m_nPos) != '"') return Fault(token, "unterminated string", fault);
            token->kind = TOKEN_STRING;
            // Leaves out both quotes. For "ab" with its opening quote at 10, the closing one is at
            // 13, and 13 - 10 - 1 gives the 2 characters from 11 on.
            token->text = m_strSource.substr(start + 1, m_nPos - start - 1);
            Step();
            return true;
        }
        if (c == '#') return Fault(token, "preprocessor directives are not supported", fault);
        // strchr also finds the terminator of the list, so without the first test a zero byte in
        // the source would pass as punctuation. Each mark is a token of its own: "==" gives two.
        if (c != '\0' && std::strchr("{}()[]<>;:,=+-*/%&|^!~?.", c)) {
            Step();
            token->kind = TOKEN_PUNCT;
            token->text.assign(1, c);
            return true;
        }
        // Printable characters are shown as they are and the rest as two hex digits. The cast
        // through unsigned char keeps a byte such as 0xC3 from being widened with its sign to
        // 0xFFFFFFC3.
        char described[32];
        if (c > ' ' && c < 0x7F)
            std::snprintf(described, sizeof(described), "'%c'", c);
        else
            std::snprintf(described, sizeof(described), "0x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
        return Fault(token, std::string("unexpected character ") + described, fault);
    }

private:
    // The character at i, or 0 past the end.
    char At(size_t i) const { return i < m_strSource.size() ? m_strSource[i] : '\0'; }

    // Moves one byte on and keeps line and column in step with it, so the position must not be
    // changed in any other way. The caller makes sure that a character is left. Only '\n' starts a
    // line, so a CR LF pair counts once.
    void Step() {
        if (m_strSource[m_nPos] == '\n') {
            ++m_nLine;
            m_nColumn = 1;
        } else {
            ++m_nColumn;
        }
        ++m_nPos;
    }

    static bool Fault(const SToken* at, const char* message, SFault* fault) {
        return Fault(at, std::string(message), fault);
    }
    // Returns false so that a caller can report and leave in one statement. The position is that
    // of the token's start, not of the character where reading stopped.
    static bool Fault(const SToken* at, std::string message, SFault* fault) {
        fault->line = at->line;
        fault->column = at->column;
        fault->message = std::move(message);
        return false;
    }

    bool SkipSpaceAndComments(SFault* fault) {
        // Blanks and comments may follow one another in any order, so the loop goes on until it
        // meets a character that belongs to neither.
        while (m_nPos < m_strSource.size()) {
            const char c = m_strSource[m_nPos];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                Step();
            } else if (c == '/' && At(m_nPos + 1) == '/') {
                while (m_nPos < m_strSource.size() && m_strSource[m_nPos] != '\n') Step();
            } else if (c == '/' && At(m_nPos + 1) == '*') {
                // Remembers where the comment opens, because a missing end shows up only at the
                // end of the file, where a position would help nobody.
                SToken start;
                start.line = m_nLine;
                start.column = m_nColumn;
                Step();
                Step();
                while (m_nPos < m_strSource.size() && !(m_strSource[m_nPos] == '*' && At(m_nPos + 1) == '/'))
                    Step();
                if (m_nPos >= m_strSource.size()) return Fault(&start, "unterminated comment", fault);
                Step();
                Step();
            } else {
                break;
            }
        }
        return true;
    }

    // Digits with an optional fraction, exponent and f or h suffix; a letter, digit or
    // point straight after it makes it no number.
    bool Number(SToken* token, SFault* fault) {
        const size_t start = m_nPos;
        // Cleared by a point, an exponent or a suffix: 10 stays an integer, while 10.0, 1e3 and
        // 10f do not. Array sizes and int annotations rely on this flag.
        bool integer = true;
        while (IsDigit(At(m_nPos))) Step();
        if (At(m_nPos) == '.') {
            integer = false;
            Step();
            while (IsDigit(At(m_nPos))) Step();
        }
        // Once the letter is taken as an exponent, at least one digit must follow, so "1e" and
        // "1e+" are faults.
        if (At(m_nPos) == 'e' || At(m_nPos) == 'E') {
            integer = false;
            Step();
            if (At(m_nPos) == '+' || At(m_nPos) == '-') Step();
            if (!IsDigit(At(m_nPos))) return Fault(token, "bad number", fault);
            while (IsDigit(At(m_nPos))) Step();
        }
        const char suffix = At(m_nPos);
        if (suffix == 'f' || suffix == 'F' || suffix == 'h' || suffix == 'H') {
            integer = false;
            Step();
        }
        // Without this check "1.2.3" would split into the numbers 1.2 and .3, and "3px" into a
        // number and a name, and the fault would appear later with a less useful message.
        if (IsNameChar(At(m_nPos)) || At(m_nPos) == '.') return Fault(token, "bad number", fault);
        token->kind = TOKEN_NUMBER;
        token->integer = integer;
        token->text = m_strSource.substr(start, m_nPos - start);
        return true;
    }

    // A reference and not a copy: the source string must outlive the lexer and stay unchanged
    // while it reads.
    const std::string& m_strSource;
    size_t m_nPos = 0;
    uint32_t m_nLine = 1;
    uint32_t m_nColumn = 1;
};

// The shape that a type word stands for. Scalars and vectors have one row; objects and void have
// no rows or columns, which makes PlatformD3DXNumberCount give 0 for them.
struct SType {
    D3DXPARAMETER_CLASS parameterClass;
    D3DXPARAMETER_TYPE type;
    uint32_t rows;
    uint32_t columns;
};

// A range test, which relies on the sampler kinds standing next to each other in the D3DX
// enumeration, from the plain sampler to the cube sampler.
bool IsSampler(D3DXPARAMETER_TYPE type) {
    return type >= D3DXPT_SAMPLER && type <= D3DXPT_SAMPLERCUBE;
}

// The type a word names: bool, int and float with an optional size (float3, float4x4),
// vector, matrix, the texture and sampler kinds, and void.
bool LookUpType(const std::string& word, SType* type) {
    struct SNamed {
        const char* name;
        SType type;
    };
    static const SNamed l_aNamed[] = {
        {"void", {D3DXPC_OBJECT, D3DXPT_VOID, 0, 0}},
        {"vector", {D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4}},
        {"matrix", {D3DXPC_MATRIX_COLUMNS, D3DXPT_FLOAT, 4, 4}},
        {"texture", {D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0}},
        {"texture1D", {D3DXPC_OBJECT, D3DXPT_TEXTURE1D, 0, 0}},
        {"texture2D", {D3DXPC_OBJECT, D3DXPT_TEXTURE2D, 0, 0}},
        {"texture3D", {D3DXPC_OBJECT, D3DXPT_TEXTURE3D, 0, 0}},
        {"textureCUBE", {D3DXPC_OBJECT, D3DXPT_TEXTURECUBE, 0, 0}},
        {"sampler", {D3DXPC_OBJECT, D3DXPT_SAMPLER, 0, 0}},
        {"sampler1D", {D3DXPC_OBJECT, D3DXPT_SAMPLER1D, 0, 0}},
        {"sampler2D", {D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 0, 0}},
        {"sampler3D", {D3DXPC_OBJECT, D3DXPT_SAMPLER3D, 0, 0}},
        {"samplerCUBE", {D3DXPC_OBJECT, D3DXPT_SAMPLERCUBE, 0, 0}},
    };
    for (const SNamed& named : l_aNamed) {
        if (word == named.name) {
            *type = named.type;
            return true;
        }
    }
    struct SBase {
        const char* name;
        D3DXPARAMETER_TYPE type;
    };
    static const SBase l_aBases[] = {{"bool", D3DXPT_BOOL}, {"int", D3DXPT_INT}, {"float", D3DXPT_FLOAT}};
    for (const SBase& base : l_aBases) {
        const size_t length = std::strlen(base.name);
        // A word shorter than the base name simply compares as different, so no length check is
        // needed before it.
        if (word.compare(0, length, base.name) != 0) continue;
        const std::string size = word.substr(length);
        auto dimension = [](char c) { return c >= '1' && c <= '4'; };
        // What follows the base name decides the shape: "float" is a scalar, "float3" a vector of
        // 1 row and 3 columns, "float4x3" a matrix of 4 rows and 3 columns. With any other ending,
        // as in "float5" or "floaty", the word is no type and can be used as a name.
        if (size.empty()) {
            *type = {D3DXPC_SCALAR, base.type, 1, 1};
        } else if (size.size() == 1 && dimension(size[0])) {
            *type = {D3DXPC_VECTOR, base.type, 1, static_cast<uint32_t>(size[0] - '0')};
        } else if (size.size() == 3 && dimension(size[0]) && size[1] == 'x' && dimension(size[2])) {
            *type = {D3DXPC_MATRIX_COLUMNS, base.type, static_cast<uint32_t>(size[0] - '0'),
                     static_cast<uint32_t>(size[2] - '0')};
        } else {
            return false;
        }
        return true;
    }
    return false;
}

// Words that ExpectName refuses. The comparison is case-sensitive, so "Pass" may be a name while
// "pass" may not.
bool IsReserved(const std::string& word) {
    static const char* const l_aKeywords[] = {"technique", "pass", "compile", "sampler_state",
                                              "string",    "true", "false",   "NULL"};
    // LookUpType needs somewhere to write its result; only its answer matters here.
    SType type;
    if (LookUpType(word, &type)) return true;
    for (const char* keyword : l_aKeywords)
        if (word == keyword) return true;
    return false;
}

struct SProfile {
    const char* name;
    // Tells which of the two pass states may use the profile; ReadShader compares it with the
    // state being set.
    bool vertex;
    DWORD version;
};
const SProfile l_aProfiles[] = {
    {"vs_1_1", true, D3DVS_VERSION(1, 1)},  {"vs_2_0", true, D3DVS_VERSION(2, 0)},
    {"vs_3_0", true, D3DVS_VERSION(3, 0)},  {"ps_1_1", false, D3DPS_VERSION(1, 1)},
    {"ps_1_2", false, D3DPS_VERSION(1, 2)}, {"ps_1_3", false, D3DPS_VERSION(1, 3)},
    {"ps_1_4", false, D3DPS_VERSION(1, 4)}, {"ps_2_0", false, D3DPS_VERSION(2, 0)},
    {"ps_3_0", false, D3DPS_VERSION(3, 0)},
};

// A parser that looks one token ahead. Each Read method below starts with m_sToken on the first
// token of its part and, on success, leaves it on the first token after that part. A false result
// means that m_sFault is filled in, and it is passed straight up, so reading ends at the first
// fault.
class CReader {
public:
    CReader(const std::string& source, SPlatformD3DXEffectDesc* desc) : m_cLexer(source), m_pDesc(desc) {}

    bool Read() {
        // Loads the first token; everything after this expects m_sToken to be valid.
        if (!Advance()) return false;
        while (m_sToken.kind != TOKEN_END) {
            if (IsWord("technique")) {
                if (!ReadTechnique()) return false;
                continue;
            }
            SType type;
            if (m_sToken.kind != TOKEN_NAME || !LookUpType(m_sToken.text, &type))
                return Expected("a type or 'technique'");
            // The type and name tokens are copied because Advance overwrites m_sToken, and later
            // faults should still point at them.
            const SToken typeToken = m_sToken;
            if (!Advance()) return false;
            const SToken nameToken = m_sToken;
            std::string name;
            if (!ExpectName("a name", &name)) return false;
            // A name is entered only when its declaration has been read to the end, but it is
            // tested here, before the rest is parsed. A second function of the same name fails
            // too, whatever its arguments.
            if (m_aNames.count(name)) return Fail(nameToken, "redefinition of '" + name + "'");
            const bool read =
                IsPunct('(') ? ReadFunction(type, typeToken, name) : ReadParameter(type, typeToken, name);
            if (!read) return false;
        }
        return true;
    }

    const SFault& Fault() const { return m_sFault; }

private:
    // The lexer writes into the parser's own fault, so lexical and syntax faults reach the caller
    // in the same way.
    bool Advance() { return m_cLexer.Next(&m_sToken, &m_sFault); }

    bool Fail(const SToken& at, std::string message) {
        m_sFault.line = at.line;
        m_sFault.column = at.column;
        m_sFault.message = std::move(message);
        return false;
    }
    bool Expected(const char* what) {
        return Fail(m_sToken, std::string("expected ") + what + ", found " + Quote(m_sToken));
    }

    // The kind has to be tested as well as the text: a string that holds just "{" has the same
    // text as the brace, but must not count as one in SkipBalanced.
    bool IsPunct(char c) const { return m_sToken.kind == TOKEN_PUNCT && m_sToken.text[0] == c; }
    bool IsWord(const char* word) const { return m_sToken.kind == TOKEN_NAME && m_sToken.text == word; }

    bool ExpectPunct(char c) {
        if (!IsPunct(c)) {
            const char what[] = {'\'', c, '\'', '\0'};
            return Expected(what);
        }
        return Advance();
    }
    bool ExpectWord(const char* word) {
        if (!IsWord(word)) return Expected((std::string("'") + word + "'").c_str());
        return Advance();
    }
    // A name that is no type or keyword.
    bool ExpectName(const char* what, std::string* name) {
        if (m_sToken.kind != TOKEN_NAME || IsReserved(m_sToken.text)) return Expected(what);
        *name = m_sToken.text;
        return Advance();
    }

    // From the opening character at the current token past the one that closes it.
    bool SkipBalanced(char open, char close) {
        // Kept for the message, which names the place of the unclosed character while the fault
        // itself lies at the end of the file.
        const SToken opening = m_sToken;
        // The current token must be the opening character, as the callers check: the first pass
        // then raises depth to 1. For "{a{b}c}" depth goes 1, 2, 1, 0 and the loop ends past the
        // last brace. Only the given pair is counted; other brackets in between are passed over
        // unmatched.
        size_t depth = 0;
        do {
            // At the end of the file the lexer succeeds again and again with the same kind of
            // token, so without this test an unclosed body would loop forever.
            if (m_sToken.kind == TOKEN_END) {
                // Large enough: with two positions of ten digits each the message has 72
                // characters.
                char message[96];
                std::snprintf(message, sizeof(message),
                              "unexpected end of the file: '%c' at (%u,%u) is not closed", open, opening.line,
                              opening.column);
                return Fail(m_sToken, message);
            }
            if (IsPunct(open))
                ++depth;
            else if (IsPunct(close))
                --depth;
            if (!Advance()) return false;
        } while (depth > 0);
        return true;
    }

    bool ReadParameter(const SType& type, const SToken& typeToken, const std::string& name) {
        if (type.type == D3DXPT_VOID) return Fail(typeToken, "a parameter cannot be void");
        SPlatformD3DXParameter parameter;
        parameter.name = name;
        parameter.parameterClass = type.parameterClass;
        parameter.type = type.type;
        parameter.rows = type.rows;
        parameter.columns = type.columns;
        // 0 marks a parameter that is no array, which keeps "float a" apart from "float a[1]".
        parameter.elements = 0;
        if (IsPunct('[')) {
            if (type.parameterClass == D3DXPC_OBJECT)
                return Fail(m_sToken, "arrays of textures and samplers are not supported");
            if (!Advance()) return false;
            if (m_sToken.kind != TOKEN_NUMBER || !m_sToken.integer) return Expected("an element count");
            // Counting stops once past the limit, so any length of digits is safe.
            uint32_t count = 0;
            // A digit is added only while count is at most 65536, so the highest value it can
            // reach is 655369, far inside 32 bits. "70000" ends as 70000 and is refused below.
            for (char digit : m_sToken.text)
                if (count <= l_nMaxElements) count = count * 10 + static_cast<uint32_t>(digit - '0');
            // Tested while the number is still the current token, so that the fault points at it.
            // A count of 0 is refused here too.
            if (count < 1 || count > l_nMaxElements)
                return Fail(m_sToken, "element count must be from 1 to 65536");
            parameter.elements = count;
            if (!Advance() || !ExpectPunct(']')) return false;
        }
        if (IsPunct(':')) {
            if (!Advance()) return false;
            // Any name will do, even a type word or keyword, so ExpectName would be too strict
            // here.
            if (m_sToken.kind != TOKEN_NAME) return Expected("a semantic");
            parameter.semantic = m_sToken.text;
            if (!Advance()) return false;
        }
        // The optional parts are tried once each and in this order: array size, semantic,
        // annotations, sampler state. In another order, the part that comes too late is reported
        // as a missing ';'.
        if (IsPunct('<') && !ReadAnnotations(&parameter.annotations)) return false;
        if (IsPunct('=')) {
            if (!IsSampler(type.type)) return Fail(m_sToken, "initial values are not supported");
            if (!Advance() || !ExpectWord("sampler_state") || !ReadSamplerState(&parameter)) return false;
        }
        if (!ExpectPunct(';')) return false;
        // The total runs over all parameters. One float4x4 array of 65536 elements takes 65536 *
        // 16 = 1048576 numbers, which just fits, and a single float more is then refused.
        m_nNumbers += PlatformD3DXNumberCount(parameter);
        if (m_nNumbers > l_nMaxNumbers)
            return Fail(typeToken, "the parameters hold more than 1048576 numbers");
        m_aNames.insert(name);
        // The index is the size before push_back, so this line must come first. An index stays
        // right when the vector grows and moves its elements, where a pointer would not.
        m_aParameters.emplace(name, m_pDesc->parameters.size());
        m_pDesc->parameters.push_back(std::move(parameter));
        return true;
    }

    bool ReadAnnotations(std::vector<SPlatformD3DXAnnotation>* annotations) {
        // Annotation names need to differ only within one block; two parameters may use the same
        // ones.
        std::unordered_set<std::string> names;
        if (!Advance()) return false;
        while (!IsPunct('>')) {
            if (m_sToken.kind != TOKEN_NAME) return Expected("an annotation type or '>'");
            SPlatformD3DXAnnotation annotation;
            if (m_sToken.text == "string")
                annotation.type = D3DXPT_STRING;
            else if (m_sToken.text == "float")
                annotation.type = D3DXPT_FLOAT;
            else if (m_sToken.text == "int")
                annotation.type = D3DXPT_INT;
            else if (m_sToken.text == "bool")
                annotation.type = D3DXPT_BOOL;
            else
                return Fail(m_sToken, "unsupported annotation type " + Quote(m_sToken));
            if (!Advance()) return false;
            const SToken nameToken = m_sToken;
            if (!ExpectName("an annotation name", &annotation.name)) return false;
            // insert tells in second whether the name was new, so one look-up both tests and
            // records it.
            if (!names.insert(annotation.name).second)
                return Fail(nameToken, "redefinition of annotation '" + annotation.name + "'");
            if (!ExpectPunct('=') || !ReadAnnotationValue(&annotation) || !ExpectPunct(';')) return false;
            annotations->push_back(std::move(annotation));
        }
        return Advance();
    }

    // The value is kept as text and not converted. Each case only checks that the current token
    // suits the type; the common end appends it.
    bool ReadAnnotationValue(SPlatformD3DXAnnotation* annotation) {
        switch (annotation->type) {
            case D3DXPT_STRING:
                if (m_sToken.kind != TOKEN_STRING) return Expected("a string");
                break;
            case D3DXPT_BOOL:
                if (!IsWord("true") && !IsWord("false")) return Expected("true or false");
                break;
            default: {
                const bool integer = annotation->type == D3DXPT_INT;
                // The sign is a separate token, so it is stored first and the number appended to
                // it: -1.5f is kept as "-1.5f". A plus sign is not accepted.
                if (IsPunct('-')) {
                    annotation->value = "-";
                    if (!Advance()) return false;
                }
                if (m_sToken.kind != TOKEN_NUMBER || (integer && !m_sToken.integer))
                    return Expected(integer ? "an integer" : "a number");
                break;
            }
        }
        annotation->value += m_sToken.text;
        return Advance();
    }

    // The state block after "sampler_state": only the texture that the sampler reads.
    bool ReadSamplerState(SPlatformD3DXParameter* sampler) {
        if (!ExpectPunct('{')) return false;
        // An empty block is allowed and leaves the sampler without a texture.
        while (!IsPunct('}')) {
            if (m_sToken.kind != TOKEN_NAME) return Expected("a sampler state or '}'");
            // The state's name may be written in any case, but the texture's name below must match
            // its declaration exactly.
            if (!EqualNoCase(m_sToken.text, "Texture"))
                return Fail(m_sToken, "unsupported sampler state " + Quote(m_sToken));
            // A name token is never empty, so text in this field shows that the state was already
            // set.
            if (!sampler->samplerTexture.empty())
                return Fail(m_sToken, "sampler state 'Texture' is set twice");
            if (!Advance() || !ExpectPunct('=')) return false;
            // The closing character must pair with the opening one: <name> or (name), not a
            // mixture.
            char close;
            if (IsPunct('<'))
                close = '>';
            else if (IsPunct('('))
                close = ')';
            else
                return Expected("'<' or '('");
            if (!Advance()) return false;
            if (m_sToken.kind != TOKEN_NAME) return Expected("a texture name");
            // Only parameters that have been read to their end are in the map, so the texture must
            // be declared above the sampler that uses it.
            const auto found = m_aParameters.find(m_sToken.text);
            if (found == m_aParameters.end() ||
                !PlatformD3DXIsTexture(m_pDesc->parameters[found->second].type))
                return Fail(m_sToken, Quote(m_sToken) + " is not a texture parameter");
            sampler->samplerTexture = m_sToken.text;
            if (!Advance() || !ExpectPunct(close) || !ExpectPunct(';')) return false;
        }
        return Advance();
    }

    // Keeps nothing but the name. The arguments and the body are split into tokens to find where
    // they end, so a character or number that the lexer refuses is still a fault inside them, but
    // their meaning is not checked.
    bool ReadFunction(const SType& type, const SToken& typeToken, const std::string& name) {
        // void shares the object class with textures and samplers, so it has to be let through by
        // its type.
        if (type.parameterClass == D3DXPC_OBJECT && type.type != D3DXPT_VOID)
            return Fail(typeToken, "a function cannot return " + Quote(typeToken));
        if (!SkipBalanced('(', ')')) return false;
        // The semantic of the returned value is checked for form and then dropped.
        if (IsPunct(':')) {
            if (!Advance()) return false;
            if (m_sToken.kind != TOKEN_NAME) return Expected("a semantic");
            if (!Advance()) return false;
        }
        // SkipBalanced needs to start on the brace. A declaration without a body ends here as a
        // fault.
        if (!IsPunct('{')) return Expected("'{'");
        if (!SkipBalanced('{', '}')) return false;
        m_aNames.insert(name);
        m_aFunctions.insert(name);
        m_pDesc->functions.push_back(name);
        return true;
    }

    bool ReadTechnique() {
        if (!Advance()) return false;
        SPlatformD3DXTechnique technique;
        const SToken nameToken = m_sToken;
        if (!ExpectName("a technique name", &technique.name)) return false;
        // Entered before the body is read, unlike the names of parameters; this does no harm, as a
        // fault in the body ends the whole read.
        if (!m_aTechniques.insert(technique.name).second)
            return Fail(nameToken, "redefinition of technique '" + technique.name + "'");
        if (!ExpectPunct('{')) return false;
        while (!IsPunct('}')) {
            if (!IsWord("pass")) return Expected("'pass' or '}'");
            SPlatformD3DXPass pass;
            if (!Advance() || !ExpectName("a pass name", &pass.name) || !ExpectPunct('{')) return false;
            // The states may come in either order, and a pass may leave out one or both; the
            // shader that is not set keeps its empty profile.
            while (!IsPunct('}'))
                if (!ReadShader(&pass)) return false;
            if (!Advance()) return false;
            technique.passes.push_back(std::move(pass));
        }
        m_pDesc->techniques.push_back(std::move(technique));
        return Advance();
    }

    // VertexShader or PixelShader = compile profile function(...);
    bool ReadShader(SPlatformD3DXPass* pass) {
        if (m_sToken.kind != TOKEN_NAME) return Expected("a pass state or '}'");
        const bool vertex = EqualNoCase(m_sToken.text, "VertexShader");
        if (!vertex && !EqualNoCase(m_sToken.text, "PixelShader"))
            return Fail(m_sToken, "unsupported pass state " + Quote(m_sToken));
        // Both states have the same form, so from here on one path serves them, and vertex only
        // picks the target and the messages.
        SPlatformD3DXShader* shader = vertex ? &pass->vertexShader : &pass->pixelShader;
        // Profile names in the table are never empty, so a filled profile means that this state
        // was already read in the same pass.
        if (!shader->profile.empty())
            return Fail(m_sToken, vertex ? "pass state 'VertexShader' is set twice"
                                         : "pass state 'PixelShader' is set twice");
        if (!Advance() || !ExpectPunct('=') || !ExpectWord("compile")) return false;
        if (m_sToken.kind != TOKEN_NAME) return Expected("a shader profile");
        const SProfile* profile = nullptr;
        for (const SProfile& p : l_aProfiles)
            if (m_sToken.text == p.name) profile = &p;
        if (!profile) return Fail(m_sToken, "unknown shader profile " + Quote(m_sToken));
        // Refuses a pixel profile such as ps_2_0 for VertexShader, and a vertex profile for
        // PixelShader.
        if (profile->vertex != vertex)
            return Fail(m_sToken, Quote(m_sToken) + (vertex ? " is not a vertex shader profile"
                                                            : " is not a pixel shader profile"));
        if (!Advance()) return false;
        if (m_sToken.kind != TOKEN_NAME) return Expected("a function name");
        // Functions are entered as they are read, so a function must be defined above the
        // technique that compiles it.
        if (!m_aFunctions.count(m_sToken.text))
            return Fail(m_sToken, "undeclared function " + Quote(m_sToken));
        // Filled in once the profile and the function have both been checked. The version comes
        // from the table and goes with the profile name.
        shader->profile = profile->name;
        shader->function = m_sToken.text;
        shader->version = profile->version;
        if (!Advance()) return false;
        // Needed before SkipBalanced, which takes it for granted that it starts on the opening
        // character. The arguments are skipped without being looked at.
        if (!IsPunct('(')) return Expected("'('");
        return SkipBalanced('(', ')') && ExpectPunct(';');
    }

    CLexer m_cLexer;
    SPlatformD3DXEffectDesc* m_pDesc;
    // The current token: already read by the lexer, not yet used by the parser.
    SToken m_sToken;
    SFault m_sFault;
    // Parameters and functions share one name space; techniques have their own.
    std::unordered_set<std::string> m_aNames;
    // From a parameter's name to its index in the description, which must therefore not be
    // reordered while reading goes on.
    std::unordered_map<std::string, size_t> m_aParameters;
    std::unordered_set<std::string> m_aFunctions;
    std::unordered_set<std::string> m_aTechniques;
    uint64_t m_nNumbers = 0;
};

}  // namespace

std::string PlatformD3DXErrorText(const char* path, uint32_t line, uint32_t column,
                                  const std::string& message) {
    // A missing ';' might read: a.fx(3,7): error: expected ';', found 'x'.
    return std::string(path) + "(" + std::to_string(line) + "," + std::to_string(column) +
           "): error: " + message;
}

std::string PlatformD3DXMissingFileText(const char* path) {
    return PlatformD3DXErrorText(path, 0, 0, "cannot open the file");
}

// Reads in blocks until the end and does not ask for the size beforehand. The loop stops once the
// limit is passed, so the string holds at most limit plus one block of 16384 bytes, however large
// the file is. When the file does not open, bytes is left as it was; after a later failure it
// holds what was read so far.
bool PlatformD3DXReadFile(const char* path, size_t limit, std::string* bytes, std::string* error) {
    FILE* file = PlatformFOpen(path, "rb");
    if (!file) {
        *error = PlatformD3DXMissingFileText(path);
        return false;
    }
    bytes->clear();
    char chunk[16384];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0 && bytes->size() <= limit) bytes->append(chunk, got);
    // Has to be asked before fclose, after which the stream may no longer be used. It tells a read
    // error from the plain end of the file, since fread returns 0 for both.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) *error = PlatformD3DXErrorText(path, 0, 0, "cannot read the file");
    // A file of exactly limit bytes passes. If reading failed as well, this message replaces the
    // earlier one.
    if (bytes->size() > limit)
        *error = PlatformD3DXErrorText(path, 0, 0, "the file is larger than " + std::to_string(limit >> 20) + " MiB");
    return !failed && bytes->size() <= limit;
}

bool PlatformD3DXReadSource(const char* path, std::string* source, std::string* error) {
    return PlatformD3DXReadFile(path, l_nMaxSource, source, error);
}

bool PlatformD3DXReadEffect(const char* path, const std::string& source, SPlatformD3DXEffectDesc* desc,
                            std::string* error) {
    *desc = SPlatformD3DXEffectDesc();
    // The reader keeps a reference to source and writes straight into desc, so both must live as
    // long as it does.
    CReader reader(source, desc);
    // On success error is not touched. On a fault the description is emptied again, so that the
    // caller does not see the declarations read before the fault.
    if (reader.Read()) return true;
    *error = PlatformD3DXErrorText(path, reader.Fault().line, reader.Fault().column, reader.Fault().message);
    *desc = SPlatformD3DXEffectDesc();
    return false;
}
