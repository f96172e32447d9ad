/*
 * Pulls the tag lines and main-line moves of each game out of PGN text in one pass. Comments,
 * variations, move numbers and $ annotations are dropped. A game ends at a result token, at a tag
 * line that follows moves, or at the end of the text.
 */
#include "tests/support/SimplePgn.h"

#include <sstream>

namespace marvek::testsupport {

std::vector<TSimpleGame> ReadMainLines(std::string_view text) {
    std::vector<TSimpleGame> games;
    TSimpleGame game;
    bool inMoves = false;
    int depth = 0;
    auto finish = [&] {
        // A game with neither tags nor moves is not pushed, so blank stretches and doubled results
        // add no empty games.
        if (!game.itsMoves.empty() || !game.itsTags.empty()) games.push_back(std::move(game));
        game = {};
        inMoves = false;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '{') {
            std::size_t end = text.find('}', i);
            // An unterminated comment runs to the end of the text. Braces are skipped even inside
            // a variation.
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == ';') {
            std::size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '[' && depth == 0 && (i == 0 || text[i - 1] == '\n')) {
            if (inMoves) finish();
            std::size_t end = text.find('\n', i);
            if (end == std::string_view::npos) end = text.size();
            game.itsTags.emplace_back(text.substr(i, end - i));
            i = end;
        } else if (c == '(') {
            ++depth;
            ++i;
        } else if (c == ')') {
            // A stray ")" is ignored, so it cannot make the depth negative.
            if (depth > 0) --depth;
            ++i;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\r' &&
                   text[end] != '\t' && text[end] != '{' && text[end] != '(' && text[end] != ')')
                ++end;
            std::string_view token = text.substr(i, end - i);
            i = end;
            // Tokens inside a variation are read only to step past them. For example, "1. e4 e5
            // (1... c5) 2. Nf3 1-0" keeps only e4, e5 and Nf3.
            if (depth > 0) continue;
            if (token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*") {
                finish();
                continue;
            }
            while (!token.empty() && ((token[0] >= '0' && token[0] <= '9') || token[0] == '.'))
                token.remove_prefix(1);
            if (token.empty() || token[0] == '$') continue;
            inMoves = true;
            game.itsMoves.emplace_back(token);
        }
    }
    // This picks up a last game that has no result token.
    finish();
    return games;
}

} // namespace marvek::testsupport
