// The built-in word list: common English words, most frequent first, so that Zipf's law over
// their ranks gives prose its shape (the, of and and everywhere, content words rarer). It is
// the whole list where the system has none, and the head of the list where it has one.
#include "writer_words.h"

namespace writer {

// Hands out one fixed table of words, built on the first call and shared by each later one, so a
// caller pays for the setup once and then only receives a reference. Position carries the meaning
// here: a word's place in the table is its rank, and no separate count or weight is stored beside
// it. The entries are views of string literals, which last for the whole run, so the table owns no
// text. Nothing has to be called first, and the table is const, so concurrent readers need no
// lock.
const std::vector<std::string_view>& commonWords() {
    // Index 0 is rank 1: "the" has weight 1, and "a", at index 4, has rank 5 and weight 1/5^s, or
    // 0.2 if s is 1. Inserting, removing or moving a word therefore shifts the ranks after it and
    // can change the log a given seed produces. Keep the comma after each literal, because C++
    // joins adjacent literals: "of" "and" would become the single word "ofand" and move every
    // later word up one rank. Entries are lower case throughout, even "york", and some hold an
    // apostrophe, as "don't" does, so code using them must not assume letters alone.
    static const std::vector<std::string_view> words = {
        // The function words that make up half of any English text.
        "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "as", "was", "with", "be",
        "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have",
        "an", "had", "they", "you", "were", "their", "one", "all", "we", "can", "her", "has",
        "there", "been", "if", "more", "when", "will", "would", "who", "so", "no", "she", "other",
        "its", "may", "these", "what", "them", "than", "some", "him", "time", "into", "only", "do",
        "could", "new", "about", "two", "then", "first", "also", "any", "my", "now", "such",
        "like", "our", "over", "man", "me", "even", "most", "made", "after", "did", "many",
        "before", "must", "through", "back", "years", "where", "much", "your", "way", "well",
        "down", "should", "because", "each", "just", "those", "people", "how", "too", "little",
        "state", "good", "very", "make", "world", "still", "own", "see", "men", "work", "long",
        "get", "here", "between", "both", "life", "being", "under", "never", "day", "same",
        "another", "know", "while", "last", "might", "us", "great", "old", "year", "off", "come",
        "since", "against", "go", "came", "right", "used", "take", "three", "place", "himself",
        "few", "house", "use", "during", "without", "again", "home", "around", "small",
        "however", "found", "thought", "went", "say", "part", "once", "general", "high", "upon",
        "school", "every", "don't", "does", "got", "united", "left", "number", "course", "war",
        "until", "always", "away", "something", "fact", "though", "water", "less", "public",
        "put", "think", "almost", "hand", "enough", "far", "took", "head", "yet", "government",
        "system", "better", "set", "told", "nothing", "night", "end", "why", "called", "didn't",
        "eyes", "find", "going", "look", "asked", "later", "point", "knew", "city", "next",
        "program", "business", "give", "group", "toward", "young", "days", "let", "room",
        "president", "side", "social", "given", "present", "several", "order", "national",
        "possible", "rather", "second", "face", "per", "among", "form", "important", "often",
        "things", "looked", "early", "white", "case", "become", "large", "big", "need", "four",
        "within", "felt", "along", "children", "saw", "best", "church", "ever", "least", "power",
        "development", "light", "thing", "seemed", "family", "interest", "want", "members",
        "mind", "country", "area", "others", "done", "turned", "although", "open", "problem",
        "sense", "service", "kind", "began", "thus", "help", "means", "whole", "matter", "perhaps",
        "itself", "york", "it's", "times", "law", "human", "line", "above", "name", "example",
        "action", "company", "hands", "local", "show", "whether", "five", "history", "gave",
        "today", "either", "act", "feet", "across", "taken", "past", "quite", "anything",
        "having", "seen", "death", "experience", "body", "word", "half", "really", "field", "am",
        "car", "words", "already", "themselves", "information", "tell", "together", "college",
        "shall", "money", "period", "held", "keep", "sure", "probably", "free", "seems", "real",
        "behind", "cannot", "political", "air", "question", "office", "making", "brought",
        "whose", "special", "major", "heard", "problems", "federal", "became", "study", "ago",
        "moment", "available", "known", "result", "street", "economic", "boy", "position",
        "reason", "change", "south", "board", "individual", "job", "areas", "society", "west",
        "close", "turn", "love", "community", "true", "court", "force", "full", "seem", "am",
        "policy", "voice", "plan", "effect", "report", "level", "answer", "value", "morning",
        "support", "period", "control", "research", "student", "teacher", "letter", "paper",
        "story", "reading", "writing", "text", "idea", "ideas", "point", "view", "argument",
        "evidence", "question", "answer", "draft", "essay", "page", "book", "class", "lesson",
        "friend", "mother", "father", "town", "river", "garden", "table", "window", "door",
        "summer", "winter", "spring", "weather", "rain", "sun", "tree", "trees", "road", "train",
        "food", "dinner", "music", "game", "team", "future", "market", "price", "cost", "plan",
        "project", "meeting", "figure", "figures", "office", "manager", "client", "customer",
        "note", "notes", "list", "data", "result", "results", "method", "process", "change",
        "changes", "rule", "rules", "reader", "readers", "writer", "writers", "sentence",
        "clear", "simple", "different", "certain", "strong", "short", "hard", "easy", "late",
        "likely", "main", "recent", "similar", "whole", "able", "usually", "finally", "instead",
        "especially", "clearly", "simply", "indeed", "therefore", "because", "although",
        "believe", "remember", "understand", "explain", "describe", "consider", "suggest",
        "begin", "write", "read", "learn", "teach", "bring", "leave", "stay", "move", "live",
        "happen", "follow", "decide", "expect", "agree", "allow", "include", "continue", "build",
        "create", "provide", "offer", "receive", "remain", "appear", "improve", "reach",
    };
    // Returning a reference is sound because the vector is static: it outlives the call and is
    // destroyed only at program exit. A plain local here would leave the caller with a dangling
    // reference. Callers may keep the reference, or views copied from it, without copying the
    // characters, but code that runs during static destruction must not rely on the vector still
    // existing. Whoever needs to change or extend the words has to copy them into a container of
    // their own, as WordList does with its std::string elements.
    return words;
}

} // namespace writer
