// placeholder until the dispatch tests land
