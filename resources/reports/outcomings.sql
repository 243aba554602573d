-- Расходы за период по статьям: каждая операция в валюте счета и в основной валюте.
-- Пользователь видит свои операции, администратор — операции всех пользователей.
SELECT
  O.ARTICLE AS ARTICLE,
  O.CDATE AS CDATE,
  O.ACCOUNT AS ACCOUNT,
  O.CONTRACTOR AS CONTRACTOR,
  O.ITEM AS ITEM,
  O.COMMENTS AS COMMENTS,
  O.CVALUE AS CVALUE,
  O.CURR_TITLE AS CURR_TITLE,
  O.CVALUE * O.SCALE AS MVALUE
FROM OUTCOMINGS_V O
WHERE O.ARTICLE_TYPE = 2
  AND O.CDATE BETWEEN :MinDate AND :MaxDate
  AND (O.USER_ID = :UserId OR :IsAdmin)
ORDER BY O.ARTICLE, O.ARTICLE_ID, O.CDATE, O.ID
